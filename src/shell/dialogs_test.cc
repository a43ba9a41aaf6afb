#include "shell/dialogs.h"

#include <gtest/gtest.h>

namespace glimmet {
namespace {

TEST(DialogFilters, ExtensionsMatchInAnyLetterCase) {
  EXPECT_EQ(extension_glob("json"), "*.[jJ][sS][oO][nN]");
  EXPECT_EQ(extension_glob("c++"), "*.[cC]++");
  EXPECT_EQ(extension_glob("a*"), "*.[aA][*]");
}

TEST(DialogFilters, ReadsAListOfNamesWithExtensions) {
  std::string error;
  auto filters = read_dialog_filters(
      Json::parse(R"({"filters": [{"name": "Glimmet project", "extensions": ["glimmet"]},
                                   {"name": "Text", "extensions": ["txt", "md"]}]})"),
      error);
  EXPECT_EQ(error, "");
  ASSERT_EQ(filters.size(), 2u);
  EXPECT_EQ(filters[1].name, "Text");
  EXPECT_EQ(filters[1].extensions, (std::vector<std::string>{"txt", "md"}));

  EXPECT_TRUE(read_dialog_filters(Json::object(), error).empty());
  EXPECT_EQ(error, "");
  for (const char* bad : {R"({"filters": "txt"})", R"({"filters": [{"name": "x"}]})",
                          R"({"filters": [{"name": "x", "extensions": [1]}]})"}) {
    error.clear();
    EXPECT_TRUE(read_dialog_filters(Json::parse(bad), error).empty()) << bad;
    EXPECT_EQ(error, "The dialog’s file filters aren’t a list of names with extensions") << bad;
  }
}

}  // namespace
}  // namespace glimmet

// The dialogs themselves need a display; under a virtual one the test answers them as a user would.
#include <gtk/gtk.h>
#include <stdlib.h>

#include <filesystem>

#include "shell/test_main_loop.h"

namespace glimmet {
namespace {

GtkWidget* open_file_chooser() {
  GList* windows = gtk_window_list_toplevels();
  GtkWidget* found = nullptr;
  for (GList* item = windows; item; item = item->next) {
    if (GTK_IS_FILE_CHOOSER_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data))) {
      found = GTK_WIDGET(item->data);
    }
  }
  g_list_free(windows);
  return found;
}

TEST(Dialogs, APickIsGrantedACancelAnswersNullAndOnlyOneDialogOpensAtATime) {
  if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
  namespace fs = std::filesystem;
  char pattern[] = "/tmp/glimmet-dialog-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  fs::path root = fs::canonical(pattern);
  fs::create_directories(root / "picked");
  FsScope scope({root / "data", root / "state" / "file-scope"});
  Dispatcher dispatcher;
  register_dialog_commands(dispatcher, scope, [] { return static_cast<GtkWindow*>(nullptr); });

  auto ask = [&](const char* command, Json args, gint response, const fs::path& pick) {
    std::optional<Answer> answer;
    Call call;
    call.command = command;
    call.args = std::move(args);
    EXPECT_TRUE(dispatcher.dispatch(call, [&](Answer a) { answer = std::move(a); }));
    GtkWidget* dialog = nullptr;
    EXPECT_TRUE(spin_until([&] { return (dialog = open_file_chooser()) != nullptr; }));
    if (!dialog) return answer;
    // It opens in a folder, never on Recent (where a folder cannot be chosen): here, at home.
    // The chooser names its folder once it has started loading it, off the main loop.
    gchar* folder = nullptr;
    spin_until([&] { return (folder = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(dialog))) != nullptr; });
    EXPECT_STREQ(folder, g_get_home_dir()) << command;
    g_free(folder);
    // While it is open, another dialog is refused rather than stacked.
    std::optional<Answer> second;
    Call again;
    again.command = "dialog_save_file";
    dispatcher.dispatch(again, [&](Answer a) { second = std::move(a); });
    EXPECT_TRUE(spin_until([&] { return second.has_value(); }));
    if (second) EXPECT_EQ(second->error, "A file dialog is already open");
    if (!pick.empty()) {
      // The chooser selects a name only once it has loaded the folder, which it does off the main
      // loop, and a choice made while an earlier load was still under way can be dropped when that
      // load ends: choose again every half second until the choice has taken, as a user would. It
      // is checked with the loop idle and answered at once, so no load can end in between.
      gint64 chose_at = 0;
      EXPECT_TRUE(spin_until([&] {
        if (gtk_events_pending()) return false;
        gchar* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
        bool taken = chosen && pick == chosen;
        g_free(chosen);
        if (!taken && g_get_monotonic_time() - chose_at > G_USEC_PER_SEC / 2) {
          gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(dialog), pick.c_str());
          chose_at = g_get_monotonic_time();
        }
        return taken;
      }));
    } else {
      spin_until([] { return !gtk_events_pending(); });
    }
    gtk_dialog_response(GTK_DIALOG(dialog), response);
    EXPECT_TRUE(spin_until([&] { return answer.has_value(); }));
    return answer;
  };

  auto picked = ask("dialog_open_folder", Json{{"title", "Choose a folder to search"}}, GTK_RESPONSE_ACCEPT,
                    root / "picked");
  ASSERT_TRUE(picked && picked->ok) << (picked ? picked->error : "no answer");
  EXPECT_EQ(picked->value, (root / "picked").native());
  EXPECT_TRUE(scope.allows(root / "picked" / "deep" / "file.txt"));

  auto cancelled = ask("dialog_open_file", Json::object(), GTK_RESPONSE_CANCEL, {});
  ASSERT_TRUE(cancelled && cancelled->ok);
  EXPECT_TRUE(cancelled->value.is_null());

  // A save given only a file's name starts at home too, wherever the program was started.
  fs::path started_in = fs::current_path();
  fs::current_path(root);
  auto saved = ask("dialog_save_file", Json{{"defaultPath", "Untitled.glimmet"}}, GTK_RESPONSE_CANCEL, {});
  fs::current_path(started_in);
  ASSERT_TRUE(saved && saved->ok);
  EXPECT_TRUE(saved->value.is_null());
  fs::remove_all(root);
}

}  // namespace
}  // namespace glimmet
