/*
 * Turns the page's JSON menus into GTK widgets in two passes: the tree is first read and checked
 * into `Node` values, and `Builder` then makes widgets from them, so a refused tree leaves the bar
 * as it was. Choosing an item, by pointer or by bound key, reaches `on_activate`, which runs the
 * hook its `MenuBar::Item` calls for. `set` also remembers the submenu marked recent, which
 * `set_recent` needs and refills later. The two commands at the end pass the page's arguments on
 * to these methods.
 */
#include "shell/menu.h"

#include <array>
#include <memory>
#include <vector>

#include "lib/start_trace.h"

namespace glimmet::shell {
namespace {

// The deepest level a node may stand at. Menu titles are read at depth 0 and their items at depth
// 1; a submenu is accepted at depths 0 to 3, so its items reach depth 4 at most.
constexpr int kMaxDepth = 4;
constexpr std::string_view kBadTree = "The menu isn’t a list of menus with items";
constexpr std::string_view kBadRecent = "The recent items aren’t a list of menu items";

struct KeyName {
  std::string_view name;
  guint key;
};
// Keys written as a word, matched exactly and with case. "Plus" has to be one, since a "+" in the
// text ends a modifier.
constexpr std::array kNamedKeys{
    KeyName{"Comma", GDK_KEY_comma},   KeyName{"Period", GDK_KEY_period}, KeyName{"Backslash", GDK_KEY_backslash},
    KeyName{"Slash", GDK_KEY_slash},   KeyName{"Minus", GDK_KEY_minus},   KeyName{"Plus", GDK_KEY_plus},
    KeyName{"Space", GDK_KEY_space},   KeyName{"Tab", GDK_KEY_Tab},       KeyName{"Enter", GDK_KEY_Return},
    KeyName{"Escape", GDK_KEY_Escape}, KeyName{"Delete", GDK_KEY_Delete},
};

// The predefined items: how each is shown and what it does.
enum class Does { edit, quit, fullscreen };
// `name` and `label` must view whole string literals: their `data()` is handed on as a C string,
// which needs the terminating null.
struct Predefined {
  std::string_view name;
  std::string_view label;
  guint key;
  GdkModifierType mods;
  bool bound;  // false: the key is only shown, the web view handles it
  Does does;
};
constexpr std::array kPredefined{
    Predefined{"Cut", "Cut", GDK_KEY_x, GDK_CONTROL_MASK, false, Does::edit},
    Predefined{"Copy", "Copy", GDK_KEY_c, GDK_CONTROL_MASK, false, Does::edit},
    Predefined{"Paste", "Paste", GDK_KEY_v, GDK_CONTROL_MASK, false, Does::edit},
    Predefined{"SelectAll", "Select All", GDK_KEY_a, GDK_CONTROL_MASK, false, Does::edit},
    Predefined{"Quit", "Quit", GDK_KEY_q, GDK_CONTROL_MASK, true, Does::quit},
    Predefined{"Fullscreen", "Full Screen", GDK_KEY_F11, GdkModifierType(0), true, Does::fullscreen},
};

// The pointer stays valid for the whole run, as it leads into a constant table; nodes and items
// keep it.
const Predefined* find_predefined(std::string_view name) {
  for (const auto& p : kPredefined) {
    if (p.name == name) return &p;
  }
  return nullptr;
}

// One node of the page's tree, read and checked before any widget is made.
struct Node {
  enum Kind { plain, submenu, separator, predefined } kind = plain;
  std::string label;
  Json action;
  std::optional<Accelerator> accelerator;
  bool enabled = true;
  // Read for plain items only; a predefined item follows the `bound` of its table entry.
  bool bound = true;
  bool recent = false;
  const Predefined* what = nullptr;
  std::vector<Node> items;
};

bool read_nodes(const Json& list, int depth, std::vector<Node>& out);

// Reads one node standing at `depth`, and answers false at the first thing that doesn't fit, with
// `node` perhaps half filled. The keys are tried in order: "predefined" decides before "items",
// and "items" before "action". Keys it doesn't look for are ignored.
bool read_node(const Json& value, int depth, Node& node) {
  if (!value.is_object()) return false;
  if (auto p = value.find("predefined"); p != value.end()) {
    if (!p->is_string()) return false;
    if (*p == "Separator") {
      node.kind = Node::separator;
      return true;
    }
    node.what = find_predefined(p->get<std::string>());
    node.kind = Node::predefined;
    return node.what != nullptr;
  }
  auto label = value.find("label");
  if (label == value.end() || !label->is_string()) return false;
  node.label = *label;
  if (auto items = value.find("items"); items != value.end()) {
    node.kind = Node::submenu;
    if (auto recent = value.find("recent"); recent != value.end()) {
      if (!recent->is_boolean()) return false;
      node.recent = *recent;
    }
    // The depth is compared before going down, which bounds the recursion: a submenu at depth 3
    // has its items read at depth 4, and one at depth 4 is refused even when its list is empty.
    return depth < kMaxDepth && read_nodes(*items, depth + 1, node.items);
  }
  auto action = value.find("action");
  // The action must be present, but may be any JSON value, null included.
  if (action == value.end()) return false;
  node.action = *action;
  if (auto accelerator = value.find("accelerator"); accelerator != value.end()) {
    if (!accelerator->is_string()) return false;
    node.accelerator = parse_accelerator(accelerator->get<std::string>());
    if (!node.accelerator) return false;
  }
  if (auto enabled = value.find("enabled"); enabled != value.end()) {
    if (!enabled->is_boolean()) return false;
    node.enabled = *enabled;
  }
  if (auto bound = value.find("bound"); bound != value.end()) {
    // Needs the accelerator read above: "bound" without one is refused, whichever value it has.
    if (!bound->is_boolean() || !node.accelerator) return false;
    node.bound = *bound;
  }
  return true;
}

bool read_nodes(const Json& list, int depth, std::vector<Node>& out) {
  if (!list.is_array()) return false;
  for (const auto& value : list) {
    Node node;
    if (!read_node(value, depth, node)) return false;
    out.push_back(std::move(node));
  }
  return true;
}

// The list is GTK's copy, so destroying children while walking it is fine; only the list itself is
// left to free.
void destroy_children(GtkWidget* container) {
  GList* children = gtk_container_get_children(GTK_CONTAINER(container));
  for (GList* child = children; child; child = child->next) gtk_widget_destroy(GTK_WIDGET(child->data));
  g_list_free(children);
}

}  // namespace

// What `on_activate` needs once the nodes are gone: the action is a copy, while `hooks` points
// into the MenuBar, which must therefore outlive the items.
struct MenuBar::Item {
  const MenuHooks* hooks;
  const Predefined* what;  // null for a plain item
  Json action;
};

namespace {

void on_activate(GtkMenuItem*, gpointer data) {
  const auto* item = static_cast<const MenuBar::Item*>(data);
  const MenuHooks& hooks = *item->hooks;
  if (!item->what) {
    if (hooks.send) hooks.send(item->action);
    return;
  }
  switch (item->what->does) {
    case Does::edit:
      // The table's name is the editing command's name too: "SelectAll", not the label "Select
      // All".
      if (hooks.edit) hooks.edit(item->what->name.data());
      break;
    case Does::quit:
      if (hooks.quit) hooks.quit();
      break;
    case Does::fullscreen:
      if (hooks.toggle_fullscreen) hooks.toggle_fullscreen();
      break;
  }
}

// A key as the page's Help and titles write it: Ctrl, Alt and Shift in that order, then the key,
// a letter in capitals and a sign as itself ("Ctrl+Shift+S", "Ctrl+\\"). GTK's own labels put
// Shift first ("Shift+Ctrl+S") and spell signs out ("Ctrl+Backslash"), which the Help never does.
std::string key_text(guint key, GdkModifierType mods) {
  std::string text;
  if (mods & GDK_CONTROL_MASK) text += "Ctrl+";
  if (mods & GDK_MOD1_MASK) text += "Alt+";
  if (mods & GDK_SHIFT_MASK) text += "Shift+";
  const gunichar c = gdk_keyval_to_unicode(key);
  // Printable ASCII other than the space is written as itself, so the key value for s gives "S".
  // F11 has no character and Space is 0x20, so both take GTK's name for the key.
  if (c > 0x20 && c < 0x7f) {
    text += g_ascii_toupper(static_cast<char>(c));
  } else {
    gchar* name = gtk_accelerator_get_label(key, GdkModifierType(0));
    text += name;
    g_free(name);
  }
  return text;
}

// A menu item with its label and, at its end, the key that chooses it in the page's spelling.
GtkWidget* item_with_key(const char* label, const Accelerator& key) {
  // Key 0 stands for no accelerator.
  if (key.key == 0) return gtk_menu_item_new_with_label(label);
  GtkWidget* item = gtk_menu_item_new();
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 24);
  GtkWidget* name = gtk_label_new(label);
  gtk_label_set_xalign(GTK_LABEL(name), 0);
  GtkWidget* keys = gtk_label_new(key_text(key.key, key.mods).c_str());
  gtk_style_context_add_class(gtk_widget_get_style_context(keys), "accelerator");
  gtk_box_pack_start(GTK_BOX(row), name, TRUE, TRUE, 0);
  gtk_box_pack_end(GTK_BOX(row), keys, FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(item), row);
  gtk_widget_show_all(row);
  return item;
}

// Makes the widgets for one `set` or `set_recent`; `recent` stays null unless a submenu it builds
// is marked.
struct Builder {
  const MenuHooks* hooks;
  GtkAccelGroup* accelerators;
  GtkWidget* recent = nullptr;

  GtkWidget* item(const Node& node) {
    GtkWidget* widget = nullptr;
    switch (node.kind) {
      case Node::separator:
        widget = gtk_separator_menu_item_new();
        break;
      case Node::submenu: {
        widget = gtk_menu_item_new_with_label(node.label.c_str());
        GtkWidget* menu = fill(gtk_menu_new(), node.items);
        gtk_menu_set_accel_group(GTK_MENU(menu), accelerators);
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), menu);
        // Assigned after the submenu is filled, so of several marked ones the last to be finished
        // counts.
        if (node.recent) recent = menu;
        break;
      }
      case Node::plain:
      case Node::predefined: {
        const Predefined* what = node.what;
        Accelerator key = what ? Accelerator{what->key, what->mods} : node.accelerator.value_or(Accelerator{});
        widget = item_with_key(what ? what->label.data() : node.label.c_str(), key);
        // A key only shown is the web view's to handle; a bound one the window's accelerators answer.
        if ((what ? what->bound : node.bound) && key.key != 0) {
          gtk_widget_add_accelerator(widget, "activate", accelerators, key.key, key.mods, GTK_ACCEL_VISIBLE);
        }
        gtk_widget_set_sensitive(widget, node.enabled);
        // One handler serves both pointer and key, as the accelerator emits "activate" too. The
        // connection owns the new Item and deletes it when the handler goes, at the latest with
        // the widget.
        g_signal_connect_data(widget, "activate", G_CALLBACK(on_activate), new MenuBar::Item{hooks, what, node.action},
                              [](gpointer data, GClosure*) { delete static_cast<MenuBar::Item*>(data); },
                              GConnectFlags(0));
        break;
      }
    }
    gtk_widget_show(widget);
    return widget;
  }

  GtkWidget* fill(GtkWidget* shell, const std::vector<Node>& nodes) {
    for (const Node& node : nodes) gtk_menu_shell_append(GTK_MENU_SHELL(shell), item(node));
    return shell;
  }
};

}  // namespace

// Takes modifiers off the front, one per "+", until only the key is left: "Shift+CmdOrCtrl+S"
// gives Shift, then Ctrl, then "S". Names are matched with case, so "ctrl+n" is refused.
std::optional<Accelerator> parse_accelerator(std::string_view text) {
  Accelerator result;
  while (true) {
    size_t plus = text.find('+');
    // A lone "+" at the end would be the key itself, which is written "Plus".
    if (plus == std::string_view::npos) break;
    std::string_view modifier = text.substr(0, plus);
    text.remove_prefix(plus + 1);
    GdkModifierType mask;
    if (modifier == "CmdOrCtrl" || modifier == "CommandOrControl" || modifier == "Ctrl" || modifier == "Control") {
      mask = GDK_CONTROL_MASK;
    } else if (modifier == "Shift") {
      mask = GDK_SHIFT_MASK;
    } else if (modifier == "Alt" || modifier == "Option") {
      mask = GDK_MOD1_MASK;
    } else {
      return std::nullopt;
    }
    // Also catches one modifier under two names, as in "Ctrl+CmdOrCtrl+N".
    if (result.mods & mask) return std::nullopt;
    result.mods = GdkModifierType(result.mods | mask);
  }
  if (text.size() == 1 && g_ascii_isalnum(text[0])) {
    // The lower-case key value is used even with Shift, which is carried in `mods` alone.
    result.key = gdk_unicode_to_keyval(g_ascii_tolower(text[0]));
    return result;
  }
  for (const auto& named : kNamedKeys) {
    if (named.name == text) {
      result.key = named.key;
      return result;
    }
  }
  // F1 to F24, whose key values are consecutive: "F24" gives n = 24 and so F1 + 23. A leading zero
  // is refused, or "F01" would pass as F1. A lone "F" was taken as a letter above.
  if (text.size() >= 2 && text.size() <= 3 && text[0] == 'F') {
    int n = 0;
    for (char c : text.substr(1)) {
      if (!g_ascii_isdigit(c)) return std::nullopt;
      n = n * 10 + (c - '0');
    }
    if (n >= 1 && n <= 24 && text[1] != '0') {
      result.key = GDK_KEY_F1 + (n - 1);
      return result;
    }
  }
  return std::nullopt;
}

MenuBar::MenuBar(MenuHooks hooks)
    : hooks_(std::move(hooks)), bar_(gtk_menu_bar_new()), accelerators_(gtk_accel_group_new()) {
  // Turns the new widget's floating reference into one held here, so `bar_` stays valid even after
  // its window is destroyed.
  g_object_ref_sink(bar_);
  // The bar holds its place, the height of a row of menu titles, before the page sends its menus:
  // the window is laid out, and the page under it, at the height they are shown at. (Filled only
  // later, the bar would change the view's height as the hidden window is shown, and the page
  // would be laid out a second time before its first frame.) The page sends its menus before the
  // window appears.
  GtkWidget* sample = gtk_menu_bar_new();
  g_object_ref_sink(sample);
  GtkWidget* title = gtk_menu_item_new_with_mnemonic("_File");
  gtk_menu_shell_append(GTK_MENU_SHELL(sample), title);
  gtk_widget_show_all(sample);
  int height = 0;
  gtk_widget_get_preferred_height(sample, nullptr, &height);
  gtk_widget_destroy(sample);
  g_object_unref(sample);
  gtk_widget_set_size_request(bar_, -1, height);
  // Keeps a `gtk_widget_show_all` on the window from showing a bar that `set` has hidden.
  gtk_widget_set_no_show_all(bar_, TRUE);
  gtk_widget_set_visible(bar_, TRUE);
}

// The bar goes first, while `hooks_` still exists, because its items point there.
MenuBar::~MenuBar() {
  gtk_widget_destroy(bar_);
  g_object_unref(bar_);
  g_object_unref(accelerators_);
}

std::string MenuBar::set(const Json& menus) {
  std::vector<Node> read;
  if (!menus.is_array()) return std::string(kBadTree);
  for (const auto& menu : menus) {
    Node node;
    if (!read_node(menu, 0, node) || node.kind != Node::submenu) return std::string(kBadTree);
    read.push_back(std::move(node));
  }
  // Nothing can be refused from here on. The old items go before the new ones are built, and their
  // keys with them, so that a key isn't bound twice.
  destroy_children(bar_);
  Builder builder{&hooks_, accelerators_};
  for (const Node& menu : read) {
    // Only the menus' own titles carry mnemonics (_File); the items' labels are shown as they stand.
    GtkWidget* title = gtk_menu_item_new_with_mnemonic(menu.label.c_str());
    GtkWidget* submenu = builder.fill(gtk_menu_new(), menu.items);
    gtk_menu_set_accel_group(GTK_MENU(submenu), accelerators_);
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(title), submenu);
    gtk_widget_show(title);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar_), title);
  }
  // The old pointer led to a menu just destroyed. It becomes null when the new tree marks no
  // submenu.
  recent_ = builder.recent;
  recent_generation_ = 0;
  // An empty list is valid: it clears the bar and hides it.
  gtk_widget_set_visible(bar_, !read.empty());
  return {};
}

std::string MenuBar::set_recent(const Json& items, std::int64_t generation) {
  std::vector<Node> read;
  // Reading at the deepest level refuses submenus among the recent items, while plain and
  // predefined ones pass.
  if (!read_nodes(items, kMaxDepth, read)) return std::string(kBadRecent);
  if (!recent_) return "The menu has no recent items";
  // Only a lower number is stale: after 2, a late 1 is dropped without an error, but another 2 is
  // applied.
  if (generation < recent_generation_) return {};
  recent_generation_ = generation;
  // Only the items are replaced; the menu itself stays, so `recent_` remains valid.
  destroy_children(recent_);
  Builder builder{&hooks_, accelerators_};
  builder.fill(recent_, read);
  return {};
}

// `current` is asked anew at each call, so the commands can be registered before a window exists.
void register_menu_commands(Dispatcher& dispatcher, std::function<MenuBar*()> current) {
  dispatcher.add("set_menu", {}, [current](const Call& call) {
    MenuBar* bar = current();
    if (!bar) return Answer::fail("There is no window for the menu");
    auto menu = call.args.find("menu");
    // A missing argument becomes JSON null, which `set` refuses like any other value that isn't a
    // list.
    std::string error = bar->set(menu == call.args.end() ? Json() : *menu);
    if (!error.empty()) return Answer::fail(error);
    mark_start("menu bar set");
    return Answer::of();
  });
  dispatcher.add("set_recent_menu", {}, [current](const Call& call) {
    MenuBar* bar = current();
    if (!bar) return Answer::fail("There is no window for the menu");
    auto items = call.args.find("items");
    auto generation = call.args.find("generation");
    // Must be a JSON integer: neither 1.5 nor "1" is accepted.
    if (generation == call.args.end() || !generation->is_number_integer()) {
      return Answer::fail("The recent items carry no generation");
    }
    std::string error = bar->set_recent(items == call.args.end() ? Json() : *items, generation->get<std::int64_t>());
    return error.empty() ? Answer::of() : Answer::fail(error);
  });
}

}  // namespace glimmet::shell
