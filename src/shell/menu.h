// The window's menu bar: a GtkMenuBar built from one tree that the page sends (`set_menu`), whose
// Open Recent submenu is refilled in one call (`set_recent_menu`).
//
// The tree is a list of menus, each {"label": "_File", "items": [node, …]}; the label's underscore
// marks its mnemonic. A node is one of
//   {"label": text, "action": any JSON, "accelerator": text?, "enabled": bool?, "bound": bool?}
//     a plain item; choosing it hands `action` back to the page (the event "menu"). Its label is
//     shown as it stands: an underscore in a file's name is no mnemonic. With "bound": false its
//     accelerator is only shown: the key goes on to the web view, where the page handles it.
//   {"label": text, "items": [node, …], "recent": bool?}  a submenu; the one marked "recent" is
//     what `set_recent_menu` refills.
//   {"predefined": "Separator" | "Cut" | "Copy" | "Paste" | "SelectAll" | "Quit" | "Fullscreen"}
//     Cut, Copy, Paste and Select All run the web view's editing commands on the focused field and
//     show the usual Ctrl keys without binding them (the web view handles those keys itself); Quit
//     ("Quit", Ctrl+Q) closes the window; Fullscreen ("Full Screen", F11) toggles it.
// Accelerators are written as modifiers and a key joined by "+": "CmdOrCtrl+N",
// "Shift+CmdOrCtrl+G", "Alt+CmdOrCtrl+O", "CmdOrCtrl+Comma", "F11". CmdOrCtrl is Ctrl here. A bound
// accelerator is taken by the window before the web view sees the key, so one key press is one
// action.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "lib/dispatcher.h"

namespace glimmet::shell {

struct Accelerator {
  guint key = 0;
  GdkModifierType mods = GdkModifierType(0);
};

// Reads an accelerator written as above; nullopt for anything else.
std::optional<Accelerator> parse_accelerator(std::string_view text);

// What the items do; each runs on the main thread.
struct MenuHooks {
  std::function<void(const Json& action)> send;       // a plain item was chosen
  std::function<void(const char* command)> edit;      // a WEBKIT_EDITING_COMMAND_* name
  std::function<void()> quit;
  std::function<void()> toggle_fullscreen;
};

class MenuBar {
 public:
  // The bar starts empty, at the height of a row of menu titles. Its accelerators live in
  // `accelerators()`, which the window that holds the bar must add to itself.
  explicit MenuBar(MenuHooks hooks);
  ~MenuBar();
  MenuBar(const MenuBar&) = delete;
  MenuBar& operator=(const MenuBar&) = delete;

  GtkWidget* widget() const { return bar_; }
  GtkAccelGroup* accelerators() const { return accelerators_; }

  // Replaces every menu with `menus` and shows the bar. Answers "" or, for a tree that does not
  // read as above, one sentence; the bar is then left as it was.
  std::string set(const Json& menus);

  // Replaces the items of the submenu marked "recent" with `items` (nodes as above). Calls may
  // arrive out of order: one whose `generation` is below the newest applied since the last `set`
  // changes nothing and answers "". Answers a sentence for a bad list or when there is no such
  // submenu.
  std::string set_recent(const Json& items, std::int64_t generation);

  struct Item;  // what one plain or predefined item does when chosen (internal)

 private:
  MenuHooks hooks_;
  GtkWidget* bar_;               // owned (a reference is held)
  GtkAccelGroup* accelerators_;  // owned
  GtkWidget* recent_ = nullptr;  // the recent submenu's GtkMenu, inside `bar_`
  std::int64_t recent_generation_ = 0;
};

// Adds `set_menu` ({menu: [menus]}) and `set_recent_menu` ({items: [nodes], generation: number})
// over the bar that `current` answers (null while there is no window: the call then fails).
void register_menu_commands(Dispatcher& dispatcher, std::function<MenuBar*()> current);

}  // namespace glimmet::shell
