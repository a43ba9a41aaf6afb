// The window's own GTK parts (the menu bar, its menus, the file choosers) in the page's theme.
//
// The page keeps a theme of its own: "light", "dark" or "system". GTK draws its widgets in the
// desktop's theme unless told otherwise, which left a light menu bar above a dark page. The page
// sends its theme with `set_theme` ({theme}) at start and on each change; "light" and "dark" set
// GTK's preference for the dark variant for this program, "system" gives the setting back to the
// desktop.
#pragma once

#include <string>
#include <string_view>

#include "lib/dispatcher.h"

namespace glimmet::shell {

// Applies `theme` to the default GtkSettings. Answers "" or, for a name it doesn't know, one
// sentence; the setting is then left as it was.
std::string apply_theme(std::string_view theme);

void register_theme_command(Dispatcher& dispatcher);

}  // namespace glimmet::shell
