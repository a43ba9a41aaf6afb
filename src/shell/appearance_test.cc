#include "shell/appearance.h"

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <optional>

namespace glimmet::shell {
namespace {

bool prefers_dark() {
  gboolean dark = FALSE;
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
  return dark;
}

TEST(Theme, ThePagesThemeSetsGtksDarkVariantAndSystemGivesItBack) {
  if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
  const bool desktop = prefers_dark();
  // The desktop's own value, read again after each case: "system" must land back on it.
  const struct {
    const char* theme;
    bool dark;
  } cases[] = {{"dark", true}, {"light", false}, {"dark", true}, {"system", desktop}, {"light", false},
               {"system", desktop}};
  for (const auto& c : cases) {
    EXPECT_EQ(apply_theme(c.theme), "") << c.theme;
    EXPECT_EQ(prefers_dark(), c.dark) << c.theme;
  }

  Dispatcher dispatcher;
  register_theme_command(dispatcher);
  auto call = [&](Json args) {
    std::optional<Answer> answer;
    Call c;
    c.command = "set_theme";
    c.args = std::move(args);
    dispatcher.dispatch(c, [&](Answer a) { answer = std::move(a); });
    return answer;
  };
  auto dark = call({{"theme", "dark"}});
  ASSERT_TRUE(dark);
  EXPECT_TRUE(dark->ok);
  EXPECT_TRUE(prefers_dark());
  // A name it doesn't know changes nothing.
  for (Json bad : {Json{{"theme", "Dark"}}, Json{{"theme", ""}}, Json{{"theme", 1}}, Json::object()}) {
    auto answer = call(bad);
    ASSERT_TRUE(answer) << bad.dump();
    EXPECT_FALSE(answer->ok) << bad.dump();
    EXPECT_TRUE(prefers_dark()) << bad.dump();
  }
  EXPECT_EQ(call({{"theme", "Dark"}})->error, "The theme is none of light, dark and system");
  apply_theme("system");
}

}  // namespace
}  // namespace glimmet::shell
