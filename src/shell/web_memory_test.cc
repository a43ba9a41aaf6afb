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

TEST(WebMalloc, TwoHeapsUnlessTheEnvironmentChoosesItsOwn) {
  struct Case {
    std::optional<std::string> arena_max, tunables;
    std::optional<std::string> want_arena_max;
  };
  const std::optional<std::string> unset;
  const Case cases[] = {
      {unset, unset, "2"},
      // A choice already made stays as it is.
      {"8", unset, "8"},
      {"", unset, ""},
      {unset, "glibc.malloc.arena_max=4", unset},
      {unset, "glibc.malloc.trim_threshold=65536", unset},
      {unset, "glibc.rtld.optional_static_tls=2048:glibc.malloc.tcache_count=0", unset},
      // Tunables of other parts of glibc are no malloc choice.
      {unset, "glibc.rtld.optional_static_tls=2048", "2"},
      {unset, "", "2"},
  };
  for (const auto& c : cases) {
    ScopedVariable arena_max("MALLOC_ARENA_MAX", c.arena_max);
    ScopedVariable tunables("GLIBC_TUNABLES", c.tunables);
    choose_web_malloc();
    std::string label = "MALLOC_ARENA_MAX=" + c.arena_max.value_or("(unset)") +
                        " GLIBC_TUNABLES=" + c.tunables.value_or("(unset)");
    EXPECT_EQ(variable("MALLOC_ARENA_MAX"), c.want_arena_max) << label;
    EXPECT_EQ(variable("GLIBC_TUNABLES"), c.tunables) << label;
  }
}

}  // namespace
}  // namespace glimmet::shell
