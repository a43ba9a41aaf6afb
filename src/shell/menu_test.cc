/*
 * Tests the menus on real GTK widgets by what a user sees and sets off: rows of text read back
 * from the bar, and a log of the hooks that ran. `Harness` puts a MenuBar in a window, so keys
 * pass through the window's accelerators as they would in use. The page's tree comes from a JSON
 * file, and the expected rows, keys and positions below have to agree with it. Tests that need
 * widgets are skipped where there is no display.
 */
#include "shell/menu.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "shell/test_main_loop.h"

namespace glimmet::shell {
namespace {

TEST(Accelerators, ReadThePagesSyntax) {
  struct Case {
    const char* text;
    guint key;
    // An int, since joining two masks with | gives an int in C++.
    int mods;
  };
  const Case cases[] = {
      {"CmdOrCtrl+N", GDK_KEY_n, GDK_CONTROL_MASK},
      {"Alt+CmdOrCtrl+O", GDK_KEY_o, GDK_CONTROL_MASK | GDK_MOD1_MASK},
      {"Shift+CmdOrCtrl+S", GDK_KEY_s, GDK_CONTROL_MASK | GDK_SHIFT_MASK},
      {"CmdOrCtrl+Comma", GDK_KEY_comma, GDK_CONTROL_MASK},
      {"CmdOrCtrl+Backslash", GDK_KEY_backslash, GDK_CONTROL_MASK},
      {"Ctrl+7", GDK_KEY_7, GDK_CONTROL_MASK},
      {"F1", GDK_KEY_F1, 0},
      {"F11", GDK_KEY_F11, 0},
      {"Shift+F24", GDK_KEY_F24, GDK_SHIFT_MASK},
  };
  for (const auto& c : cases) {
    auto read = parse_accelerator(c.text);
    // Stops the test here on failure, because the next lines read the value.
    ASSERT_TRUE(read) << c.text;
    EXPECT_EQ(read->key, c.key) << c.text;
    EXPECT_EQ(int(read->mods), c.mods) << c.text;
  }
  // Refused in turn for: no text; "N" as a modifier; no key after the modifier; an unknown
  // modifier; Ctrl given twice; numbers outside 1 to 24; a leading zero; a key name not in the
  // table; a letter outside ASCII; and a modifier in the wrong case.
  for (const char* bad : {"", "N+", "CmdOrCtrl+", "Hyper+N", "Ctrl+CmdOrCtrl+N", "F0", "F25", "F01", "NN",
                          "CmdOrCtrl+é", "ctrl+n"}) {
    EXPECT_FALSE(parse_accelerator(bad)) << bad;
  }
}

// The children in the order they are shown. The pointers are borrowed and go stale once `set` or
// `set_recent` replaces the items.
std::vector<GtkWidget*> children(GtkWidget* shell) {
  std::vector<GtkWidget*> found;
  GList* list = gtk_container_get_children(GTK_CONTAINER(shell));
  for (GList* item = list; item; item = item->next) found.push_back(GTK_WIDGET(item->data));
  g_list_free(list);
  return found;
}

// The labels inside an item: its name, then the key it shows, if any.
std::vector<std::string> labels(GtkWidget* item) {
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(item));
  // An item without a key holds just a label; one with a key holds a box with two, the name and
  // then the key.
  if (GTK_IS_LABEL(child)) return {gtk_label_get_text(GTK_LABEL(child))};
  std::vector<std::string> found;
  for (GtkWidget* part : children(child)) found.push_back(gtk_label_get_text(GTK_LABEL(part)));
  return found;
}

// One item as the user sees it: its label, then the key it shows, if any.
std::string shown(GtkWidget* item) {
  // Asked first, as a separator holds no label to read.
  if (GTK_IS_SEPARATOR_MENU_ITEM(item)) return "---";
  const std::vector<std::string> parts = labels(item);
  std::string text = parts.at(0);
  if (gtk_menu_item_get_submenu(GTK_MENU_ITEM(item))) return text + " >";
  if (parts.size() > 1) text += " | " + parts[1];
  return text;
}

// The title as written, underscore included, followed by one row for each item, such as "_File",
// "New | Ctrl+N".
std::vector<std::string> shown_menu(GtkWidget* title) {
  std::vector<std::string> rows{gtk_menu_item_get_label(GTK_MENU_ITEM(title))};
  for (GtkWidget* item : children(gtk_menu_item_get_submenu(GTK_MENU_ITEM(title)))) rows.push_back(shown(item));
  return rows;
}

// The page's menu tree, as page/dialogs/app-menu.ts builds it (its own test keeps the two the same).
Json page_menu() {
  // GLIMMET_SOURCE_DIR must be a string literal, as it is joined to the path at compile time. If
  // the file can't be read, parsing throws and the test fails.
  std::ifstream in(GLIMMET_SOURCE_DIR "/src/shell/testdata/app-menu.json");
  return Json::parse(in);
}

// A window holding a bar, recording what its items do.
struct Harness {
  // Declared before `bar`, whose hooks write to it, so it is made first and destroyed last.
  std::vector<std::string> did;
  MenuBar bar{MenuHooks{
      [this](const Json& action) { did.push_back("send " + action.dump()); },
      [this](const char* command) { did.push_back(std::string("edit ") + command); },
      [this] { did.push_back("quit"); },
      [this] { did.push_back("fullscreen"); },
  }};
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);

  Harness() {
    // Without this the window knows none of the bar's keys and `press` would find nothing to run.
    gtk_window_add_accel_group(GTK_WINDOW(window), bar.accelerators());
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(column), bar.widget(), FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(window), column);
    gtk_widget_show_all(window);
  }
  // GTK keeps a top-level window until it is destroyed explicitly. This runs before `bar` is
  // destroyed, which the bar allows for by holding a reference to its own widget.
  ~Harness() { gtk_widget_destroy(window); }

  // Presses a key in the window, as the window's key handling takes it.
  bool press(guint key, int mods) {
    // True when an accelerator took the key; false means that the key is left for the web view.
    return gtk_accel_groups_activate(G_OBJECT(window), key, GdkModifierType(mods));
  }
  // Goes by position: File is the first title, and Open Recent the third item in it, after New and
  // Open Project….
  std::vector<GtkWidget*> recent_items() {
    GtkWidget* file = children(bar.widget()).at(0);
    GtkWidget* recent = children(gtk_menu_item_get_submenu(GTK_MENU_ITEM(file))).at(2);
    return children(gtk_menu_item_get_submenu(GTK_MENU_ITEM(recent)));
  }
};

TEST(MenuBar, ShowsThePagesMenusWithTheirLabelsKeysAndOrder) {
  if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
  Harness h;
  // Before the page's menus the bar is empty, and already as tall as it will be with them: the
  // window under it keeps its layout as the menus come.
  EXPECT_TRUE(gtk_widget_get_visible(h.bar.widget()));
  EXPECT_TRUE(children(h.bar.widget()).empty());
  int empty_height = 0;
  gtk_widget_get_preferred_height(h.bar.widget(), nullptr, &empty_height);
  // Rules out that the two heights compared below agree only because both are zero.
  EXPECT_GT(empty_height, 0);
  ASSERT_EQ(h.bar.set(page_menu()), "");
  EXPECT_TRUE(gtk_widget_get_visible(h.bar.widget()));
  int filled_height = 0;
  gtk_widget_get_preferred_height(h.bar.widget(), nullptr, &filled_height);
  EXPECT_EQ(filled_height, empty_height);
  std::vector<std::vector<std::string>> menus;
  for (GtkWidget* title : children(h.bar.widget())) menus.push_back(shown_menu(title));
  // A row is the label, then " | " and the key, or " >" for a submenu; "---" is a separator. Keys
  // are in the page's spelling, with Ctrl before Alt and Shift.
  const std::vector<std::vector<std::string>> expected{
      {"_File", "New | Ctrl+N", "Open Project… | Ctrl+Alt+O", "Open Recent >", "---", "Open Text File… | Ctrl+O",
       "Open Folder… | Ctrl+Shift+O", "---", "Save Project | Ctrl+S", "Save Project As… | Ctrl+Shift+S", "---",
       "Share…", "---", "Quit | Ctrl+Q"},
      {"_Edit", "Undo | Ctrl+Z", "Redo | Ctrl+Shift+Z", "---", "Cut | Ctrl+X", "Copy | Ctrl+C", "Paste | Ctrl+V", "Select All | Ctrl+A", "---",
       "Settings… | Ctrl+,"},
      {"_View", "Next Match | Ctrl+G", "Previous Match | Ctrl+Shift+G", "---", "Fold or Unfold Side Panel | Ctrl+\\",
       "---", "Full Screen | F11"},
      {"_Help", "Glimmet Help | F1", "---", "Check the JavaScript Engine…", "---", "Check for Updates…",
       "About Glimmet"},
  };
  EXPECT_EQ(menus, expected);
  // The menus' titles carry mnemonics; the items' labels are shown as written.
  for (GtkWidget* title : children(h.bar.widget())) {
    EXPECT_TRUE(gtk_menu_item_get_use_underline(GTK_MENU_ITEM(title)));
    for (GtkWidget* item : children(gtk_menu_item_get_submenu(GTK_MENU_ITEM(title)))) {
      if (!GTK_IS_SEPARATOR_MENU_ITEM(item)) EXPECT_FALSE(gtk_menu_item_get_use_underline(GTK_MENU_ITEM(item)));
    }
  }
  // With no recent items, Open Recent holds only "Clear Menu", disabled.
  auto recent = h.recent_items();
  // Must hold before `recent[0]` is read.
  ASSERT_EQ(recent.size(), 1u);
  EXPECT_EQ(shown(recent[0]), "Clear Menu");
  EXPECT_FALSE(gtk_widget_get_sensitive(recent[0]));
}

TEST(MenuBar, AKeyOrAClickDoesItsItemsActionOnceAndEditKeysAreLeftToThePage) {
  if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
  Harness h;
  // Sent twice: the first menus' keys must not linger beside the second's.
  ASSERT_EQ(h.bar.set(page_menu()), "");
  ASSERT_EQ(h.bar.set(page_menu()), "");
  // The window is mapped as the main loop runs, so the loop is turned until the bar is on the
  // screen; only then are keys pressed.
  ASSERT_TRUE(spin_until([&] { return gtk_widget_get_mapped(h.bar.widget()); }));
  struct Key {
    guint key;
    int mods;
    const char* did;
  };
  // Actions are logged as JSON text, hence the quotes around "startOver". Letters are given in
  // lower case even with Shift, as `parse_accelerator` stores them.
  const Key keys[] = {
      {GDK_KEY_n, GDK_CONTROL_MASK, "send \"startOver\""},
      {GDK_KEY_o, GDK_CONTROL_MASK | GDK_MOD1_MASK, "send \"openProject\""},
      {GDK_KEY_o, GDK_CONTROL_MASK, "send \"open\""},
      {GDK_KEY_o, GDK_CONTROL_MASK | GDK_SHIFT_MASK, "send \"openFolder\""},
      {GDK_KEY_s, GDK_CONTROL_MASK, "send \"save\""},
      {GDK_KEY_s, GDK_CONTROL_MASK | GDK_SHIFT_MASK, "send \"saveAs\""},
      {GDK_KEY_q, GDK_CONTROL_MASK, "quit"},
      {GDK_KEY_comma, GDK_CONTROL_MASK, "send \"settings\""},
      {GDK_KEY_g, GDK_CONTROL_MASK, "send \"nextMatch\""},
      {GDK_KEY_g, GDK_CONTROL_MASK | GDK_SHIFT_MASK, "send \"previousMatch\""},
      {GDK_KEY_backslash, GDK_CONTROL_MASK, "send \"toggleSide\""},
      {GDK_KEY_F11, 0, "fullscreen"},
      {GDK_KEY_F1, 0, "send \"help\""},
  };
  for (const auto& k : keys) {
    h.did.clear();
    EXPECT_TRUE(h.press(k.key, k.mods)) << k.did;
    // Exactly one entry: a key still bound by the first `set` would show up as a second.
    EXPECT_EQ(h.did, std::vector<std::string>{k.did});
  }
  // Shown, not bound: the web view keeps these keys.
  h.did.clear();
  // The first four belong to predefined items that the table leaves unbound; Ctrl+Z is shown
  // beside Undo, but must not be taken by the window either.
  for (guint key : {GDK_KEY_x, GDK_KEY_c, GDK_KEY_v, GDK_KEY_a, GDK_KEY_z}) EXPECT_FALSE(h.press(key, GDK_CONTROL_MASK));
  EXPECT_FALSE(h.press(GDK_KEY_z, GDK_CONTROL_MASK | GDK_SHIFT_MASK));
  EXPECT_FALSE(h.press(GDK_KEY_backslash, GDK_CONTROL_MASK | GDK_SHIFT_MASK));
  EXPECT_TRUE(h.did.empty());

  // Chosen with the pointer: each item once.
  std::vector<std::string> chosen;
  for (GtkWidget* title : children(h.bar.widget())) {
    for (GtkWidget* item : children(gtk_menu_item_get_submenu(GTK_MENU_ITEM(title)))) {
      // A separator has no action, and an item with a submenu only opens it.
      if (GTK_IS_SEPARATOR_MENU_ITEM(item) || gtk_menu_item_get_submenu(GTK_MENU_ITEM(item))) continue;
      h.did.clear();
      // Emits the same "activate" signal as a click, without the menu having to be open.
      gtk_menu_item_activate(GTK_MENU_ITEM(item));
      ASSERT_EQ(h.did.size(), 1u) << labels(item).at(0);
      chosen.push_back(h.did[0]);
    }
  }
  // In the order of the bar. Undo and Redo send their actions when chosen, though their keys are
  // not bound. "Clear Menu" is missing because the loop doesn't go into submenus.
  EXPECT_EQ(chosen, (std::vector<std::string>{
                        "send \"startOver\"", "send \"openProject\"", "send \"open\"", "send \"openFolder\"",
                        "send \"save\"", "send \"saveAs\"", "send \"share\"", "quit", "send \"undo\"", "send \"redo\"", "edit Cut", "edit Copy",
                        "edit Paste", "edit SelectAll", "send \"settings\"", "send \"nextMatch\"",
                        "send \"previousMatch\"", "send \"toggleSide\"", "fullscreen", "send \"help\"",
                        "send \"checkEngine\"", "send \"checkForUpdates\"", "send \"about\""}));
}

// A list of the kind the page sends: the files, a separator and "Clear Menu". For "a.txt" the
// action is the object {"recent": "/files/a.txt"}.
Json recent_list(std::vector<std::string> names) {
  Json items = Json::array();
  for (const auto& name : names) items.push_back({{"label", name}, {"action", {{"recent", "/files/" + name}}}});
  items.push_back({{"predefined", "Separator"}});
  items.push_back({{"label", "Clear Menu"}, {"action", "clearRecent"}, {"enabled", true}});
  return items;
}

TEST(MenuBar, OpenRecentShowsTheNewestListWhateverOrderTheListsArriveIn) {
  if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
  Harness h;
  ASSERT_EQ(h.bar.set(page_menu()), "");
  // Looks the items up afresh at each call, since a refill destroys the earlier widgets.
  auto labels = [&] {
    std::vector<std::string> found;
    for (GtkWidget* item : h.recent_items()) found.push_back(shown(item));
    return found;
  };
  // Two quick updates whose calls arrive newest first: the older one changes nothing.
  ASSERT_EQ(h.bar.set_recent(recent_list({"b_2.txt", "a.txt"}), 2), "");
  // A stale list is no error, so the answer is still "".
  ASSERT_EQ(h.bar.set_recent(recent_list({"a.txt"}), 1), "");
  EXPECT_EQ(labels(), (std::vector<std::string>{"b_2.txt", "a.txt", "---", "Clear Menu"}));
  ASSERT_EQ(h.bar.set_recent(recent_list({"c.txt"}), 3), "");
  EXPECT_EQ(labels(), (std::vector<std::string>{"c.txt", "---", "Clear Menu"}));
  // A recent name is a plain label, underscore and all; choosing it hands back its own action.
  h.did.clear();
  gtk_menu_item_activate(GTK_MENU_ITEM(h.recent_items()[0]));
  EXPECT_EQ(h.did, std::vector<std::string>{R"(send {"recent":"/files/c.txt"})"});

  // A new page's menus start the count again.
  ASSERT_EQ(h.bar.set(page_menu()), "");
  // Generation 1 is below the 3 applied earlier, so it counts only because `set` went back to 0.
  ASSERT_EQ(h.bar.set_recent(recent_list({"d.txt"}), 1), "");
  EXPECT_EQ(labels(), (std::vector<std::string>{"d.txt", "---", "Clear Menu"}));
}

TEST(MenuBar, RefusesATreeItCannotReadAndKeepsWhatItShows) {
  if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
  Harness h;
  ASSERT_EQ(h.bar.set(page_menu()), "");
  // One fault per tree: an object in place of the list, a title without items, an item without an
  // action, an unknown modifier, an unknown predefined name, "enabled" as a number, "bound"
  // without an accelerator, "bound" as a number, and nesting too deep. In the last, A stands at
  // depth 0, which puts the submenu E at depth 4, one level too far.
  const char* bad_trees[] = {
      R"({"label": "_File", "items": []})",
      R"([{"label": "_File"}])",
      R"([{"label": "_File", "items": [{"label": "New"}]}])",
      R"([{"label": "_File", "items": [{"label": "New", "action": "startOver", "accelerator": "Cmd+N"}]}])",
      R"([{"label": "_File", "items": [{"predefined": "Services"}]}])",
      R"([{"label": "_File", "items": [{"label": "New", "action": "x", "enabled": 1}]}])",
      R"([{"label": "_File", "items": [{"label": "New", "action": "x", "bound": false}]}])",
      R"([{"label": "_File", "items": [{"label": "New", "action": "x", "accelerator": "F2", "bound": 0}]}])",
      R"([{"label": "_A", "items": [{"label": "B", "items": [{"label": "C", "items": [{"label": "D", "items": [
           {"label": "E", "items": [{"label": "F", "items": []}]}]}]}]}]}])",
  };
  for (const char* tree : bad_trees) {
    EXPECT_EQ(h.bar.set(Json::parse(tree)), "The menu isn’t a list of menus with items") << tree;
  }
  // The four menus set at the start are still there after all the refusals.
  EXPECT_EQ(children(h.bar.widget()).size(), 4u);
  // Well formed as a node, but a submenu isn't allowed among the recent items.
  EXPECT_EQ(h.bar.set_recent(Json::parse(R"([{"label": "x", "items": []}])"), 1),
            "The recent items aren’t a list of menu items");
  // Still the single "Clear Menu" from the page's tree.
  EXPECT_EQ(h.recent_items().size(), 1u);

  Dispatcher dispatcher;
  register_menu_commands(dispatcher, [&]() { return &h.bar; });
  std::optional<Answer> answer;
  Call call;
  call.command = "set_recent_menu";
  // The list itself is fine, so the missing generation is what gets refused.
  call.args = {{"items", Json::array()}};
  dispatcher.dispatch(call, [&](Answer a) { answer = std::move(a); });
  // No main loop runs in between, so the answer has to arrive before `dispatch` returns.
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->error, "The recent items carry no generation");
}

}  // namespace
}  // namespace glimmet::shell
