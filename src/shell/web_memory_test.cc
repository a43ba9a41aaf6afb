#include "shell/web_memory.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace glimmet::shell {
namespace {

// Sets (or, for nullopt, removes) a variable for one test and puts back what was there.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = g_getenv(name)) saved_ = old;
    if (value) g_setenv(name, value->c_str(), TRUE);
    else g_unsetenv(name);
  }
  ~ScopedVariable() {
    if (saved_) g_setenv(name_, saved_->c_str(), TRUE);
    else g_unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

std::optional<std::string> variable(const char* name) {
  const char* value = g_getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

TEST(WebMalloc, SetBoundsUnlessTheEnvironmentChoosesItsOwn) {
  // The three variables chosen together, each as the case wants it afterwards.
  struct Variables {
    std::optional<std::string> arena_max, mmap_threshold, trim_threshold;
  };
  struct Case {
    Variables before;
    std::optional<std::string> tunables;
    Variables want;
  };
  const std::optional<std::string> unset;
  const Variables none{unset, unset, unset};
  const Variables chosen{"2", "131072", "131072"};
  const Case cases[] = {
      {none, unset, chosen},
      // A choice already made stays as it is, and nothing is added beside it.
      {{"8", unset, unset}, unset, {"8", unset, unset}},
      {{"", unset, unset}, unset, {"", unset, unset}},
      {{unset, "1048576", unset}, unset, {unset, "1048576", unset}},
      {{unset, unset, "0"}, unset, {unset, unset, "0"}},
      {none, "glibc.malloc.arena_max=4", none},
      {none, "glibc.malloc.trim_threshold=65536", none},
      {none, "glibc.rtld.optional_static_tls=2048:glibc.malloc.tcache_count=0", none},
      // Tunables of other parts of glibc are no malloc choice.
      {none, "glibc.rtld.optional_static_tls=2048", chosen},
      {none, "", chosen},
  };
  for (const auto& c : cases) {
    ScopedVariable arena_max("MALLOC_ARENA_MAX", c.before.arena_max);
    ScopedVariable mmap_threshold("MALLOC_MMAP_THRESHOLD_", c.before.mmap_threshold);
    ScopedVariable trim_threshold("MALLOC_TRIM_THRESHOLD_", c.before.trim_threshold);
    ScopedVariable tunables("GLIBC_TUNABLES", c.tunables);
    choose_web_malloc();
    std::string label = "MALLOC_ARENA_MAX=" + c.before.arena_max.value_or("(unset)") +
                        " MALLOC_MMAP_THRESHOLD_=" + c.before.mmap_threshold.value_or("(unset)") +
                        " MALLOC_TRIM_THRESHOLD_=" + c.before.trim_threshold.value_or("(unset)") +
                        " GLIBC_TUNABLES=" + c.tunables.value_or("(unset)");
    EXPECT_EQ(variable("MALLOC_ARENA_MAX"), c.want.arena_max) << label;
    EXPECT_EQ(variable("MALLOC_MMAP_THRESHOLD_"), c.want.mmap_threshold) << label;
    EXPECT_EQ(variable("MALLOC_TRIM_THRESHOLD_"), c.want.trim_threshold) << label;
    EXPECT_EQ(variable("GLIBC_TUNABLES"), c.tunables) << label;
  }
}

}  // namespace
}  // namespace glimmet::shell
