#include "shell/appearance.h"

#include <gtk/gtk.h>

namespace glimmet::shell {

namespace {
constexpr const char* kPreferDark = "gtk-application-prefer-dark-theme";
}

std::string apply_theme(std::string_view theme) {
  if (theme != "light" && theme != "dark" && theme != "system") {
    return "The theme is none of light, dark and system";
  }
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return "There is no display for the theme";
  if (theme == "system") {
    gtk_settings_reset_property(settings, kPreferDark);
  } else {
    g_object_set(settings, kPreferDark, gboolean(theme == "dark"), nullptr);
  }
  return {};
}

void register_theme_command(Dispatcher& dispatcher) {
  dispatcher.add("set_theme", {{"theme"}}, [](const Call& call) {
    std::string error = apply_theme(call.text("theme"));
    return error.empty() ? Answer::of() : Answer::fail(error);
  });
}

}  // namespace glimmet::shell
