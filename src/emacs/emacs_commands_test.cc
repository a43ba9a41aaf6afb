#include "emacs/emacs_commands.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <optional>

namespace glimmet {
namespace {

TEST(EmacsCommands, VersionAnswersNullWhenNoEmacsIsKnown) {
  Dispatcher dispatcher;
  register_emacs_commands(dispatcher);
  ASSERT_TRUE(dispatcher.has("emacs_version"));

  std::optional<Answer> got;
  Call call;
  call.command = "emacs_version";
  ASSERT_TRUE(dispatcher.dispatch(std::move(call), [&](Answer a) { got = std::move(a); }));
  // Background commands answer on the main context.
  for (int i = 0; i < 2000 && !got; ++i) {
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }
  ASSERT_TRUE(got.has_value());
  EXPECT_TRUE(got->ok);
  EXPECT_TRUE(got->value.is_null());
}

}  // namespace
}  // namespace glimmet
