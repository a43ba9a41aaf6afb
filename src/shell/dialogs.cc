/*
 * Lets page commands show native GTK file choosers and wait for the user's pick. Each handler
 * builds a Request on its worker thread's stack, and ask_alone claims the single dialog slot,
 * looks up the parent window and passes the Request to the main context. There show_dialog builds
 * and shows the chooser, and on_response later fulfils the promise that the worker is blocked on.
 * The worker then frees the slot, grants the picked path in the scope and answers. GTK is touched
 * only on the main context, and the Request must stay alive until its promise is set.
 */
#include "shell/dialogs.h"

#include <gtk/gtk.h>

#include <atomic>
#include <future>
#include <optional>

#include "lib/main_loop.h"

namespace glimmet {
namespace {

enum class Kind { open_file, open_folder, save };

// Filled in by the worker before the hand-over, then read on the main context; the result travels
// back only through the promise. A promise can be set once, so a Request serves a single dialog.
struct Request {
  Kind kind = Kind::open_file;
  std::string title;
  std::string default_path;
  std::vector<DialogFilter> filters;
  GtkWindow* parent = nullptr;
  std::promise<std::optional<std::string>> answer;
};

// Any response other than accept leaves `picked` empty, and so does an accept for which the
// chooser has no local filename; the caller sees both as a cancel.
void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* request = static_cast<Request*>(data);
  std::optional<std::string> picked;
  if (response == GTK_RESPONSE_ACCEPT) {
    if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      picked = name;
      g_free(name);
    }
  }
  // Drops the reference that show_dialog got from gtk_file_chooser_native_new and left for this
  // handler.
  g_object_unref(dialog);
  // Must stay the last use of `request`: setting the value wakes the worker, whose stack holds the
  // Request and may unwind at once.
  request->answer.set_value(std::move(picked));
}

// Shows the dialog; runs on the main context.
gboolean show_dialog(gpointer data) {
  auto* request = static_cast<Request*>(data);
  GtkFileChooserAction action = request->kind == Kind::open_folder
                                    ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                : request->kind == Kind::save ? GTK_FILE_CHOOSER_ACTION_SAVE
                                                              : GTK_FILE_CHOOSER_ACTION_OPEN;
  const char* accept = request->kind == Kind::save ? "_Save" : "_Open";
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      request->title.c_str(), request->parent, action, accept, "_Cancel");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, FALSE);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  for (const DialogFilter& filter : request->filters) {
    // The new filter's reference is floating and the chooser takes it over, so it isn't
    // unreferenced here.
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
    for (const std::string& extension : filter.extensions) {
      gtk_file_filter_add_pattern(gtk_filter, extension_glob(extension).c_str());
    }
    gtk_file_chooser_add_filter(chooser, gtk_filter);
  }
  if (request->kind == Kind::save) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    const std::string& wanted = request->default_path;
    // An absolute path is split in two, as the file needn't exist yet: "/home/a/b.txt" opens in
    // "/home/a" with "b.txt" typed in as the name.
    if (g_path_is_absolute(wanted.c_str())) {
      gchar* folder = g_path_get_dirname(wanted.c_str());
      gchar* name = g_path_get_basename(wanted.c_str());
      gtk_file_chooser_set_current_folder(chooser, folder);
      gtk_file_chooser_set_current_name(chooser, name);
      g_free(folder);
      g_free(name);
    } else {
      // A save given only a name starts where Open does, at home, not in the folder the program
      // was started from.
      gtk_file_chooser_set_current_folder(chooser, g_get_home_dir());
      if (!wanted.empty()) gtk_file_chooser_set_current_name(chooser, wanted.c_str());
    }
  } else {
    // A chooser given no folder opens on Recent, where no folder can be chosen (its Open stays
    // greyed): it starts at home.
    gtk_file_chooser_set_current_folder(chooser, g_get_home_dir());
  }
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), request);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  // Runs once and returns while the dialog is still up; the loop has to keep turning for the
  // response to arrive.
  return G_SOURCE_REMOVE;
}

// The main window, read on the main context (the getter may touch GTK).
GtkWindow* parent_of(const std::function<GtkWindow*()>& main_window) {
  if (!main_window) return nullptr;
  // Lives on this stack frame, which the wait on the future below keeps in place until the main
  // context has set the window.
  struct Lookup {
    const std::function<GtkWindow*()>* getter;
    std::promise<GtkWindow*> window;
  } lookup{&main_window, {}};
  auto window = lookup.window.get_future();
  run_on_main_loop(
      [](gpointer data) -> gboolean {
        auto* look = static_cast<Lookup*>(data);
        look->window.set_value((*look->getter)());
        return G_SOURCE_REMOVE;
      },
      &lookup);
  return window.get();
}

// A cancel grants nothing and answers an empty value, which is a success and not a failure.
Answer answer_with_grant(std::optional<std::string> picked, FsScope& scope, bool folder) {
  if (!picked) return Answer::of();
  // Dialogs answer absolute paths; the grant is made on their resolved form.
  if (folder) scope.allow_folder(*picked);
  else scope.allow_file(*picked);
  return Answer::of(*picked);
}

// One dialog at a time: each open dialog holds a worker thread of the shared pool while it waits,
// so a page that kept asking could otherwise starve the other background commands.
std::atomic<bool> dialog_open{false};
constexpr const char* kDialogBusy = "A file dialog is already open";

// Runs on a worker thread: hands the dialog to the main context and waits for the user.
std::optional<std::string> ask(Request& request) {
  auto answer = request.answer.get_future();
  run_on_main_loop(show_dialog, &request);
  // Blocks until on_response runs, so this must never be called on the main thread: the response
  // comes from the loop that the wait would hold up.
  return answer.get();
}

// Shows the dialog of `request` unless another is open; answers the pick, or the refusal.
Answer ask_alone(Request& request, const std::function<GtkWindow*()>& main_window, FsScope& scope,
                 bool folder) {
  // The exchange tests and claims the slot in one step, so two workers can't both find it free.
  // The refused one returns without clearing the flag, which belongs to the dialog still open.
  if (dialog_open.exchange(true)) return Answer::fail(kDialogBusy);
  request.parent = parent_of(main_window);
  std::optional<std::string> picked = ask(request);
  dialog_open = false;
  return answer_with_grant(std::move(picked), scope, folder);
}

// A value of another type counts as absent: {"title": 5} gives an empty string, and the folder
// dialog falls back to "Open Folder".
std::string optional_text(const Json& args, const char* key) {
  auto found = args.find(key);
  return found != args.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace

// Works byte by byte. ASCII letters become a two-letter class, so "mp3" gives "*.[mM][pP]3"; bytes
// without an ASCII case pair, including those of UTF-8 sequences, pass through unchanged.
std::string extension_glob(const std::string& extension) {
  std::string glob = "*.";
  for (char c : extension) {
    char lower = g_ascii_tolower(c), upper = g_ascii_toupper(c);
    if (lower != upper) {
      glob += '[';
      glob += lower;
      glob += upper;
      // Glob characters are wrapped in a class so that they match only themselves: "a?" gives
      // "*.[aA][?]".
      glob += ']';
    } else if (c == '*' || c == '?' || c == '[' || c == ']') {
      glob += '[';
      glob += c;
      glob += ']';
    } else {
      glob += c;
    }
  }
  return glob;
}

// An empty result is ambiguous: a missing, null or empty list leaves `error` untouched, while a
// malformed one sets it. Callers therefore pass in an empty `error` and test that, not the list.
// One bad entry discards the filters read before it.
std::vector<DialogFilter> read_dialog_filters(const Json& args, std::string& error) {
  std::vector<DialogFilter> filters;
  auto found = args.find("filters");
  if (found == args.end() || found->is_null()) return filters;
  const char* bad = "The dialog’s file filters aren’t a list of names with extensions";
  if (!found->is_array()) {
    error = bad;
    return {};
  }
  for (const Json& item : *found) {
    if (!item.is_object() || !item.contains("name") || !item["name"].is_string() ||
        !item.contains("extensions") || !item["extensions"].is_array()) {
      error = bad;
      return {};
    }
    DialogFilter filter{item["name"].get<std::string>(), {}};
    for (const Json& extension : item["extensions"]) {
      if (!extension.is_string()) {
        error = bad;
        return {};
      }
      filter.extensions.push_back(extension.get<std::string>());
    }
    filters.push_back(std::move(filter));
  }
  return filters;
}

void register_dialog_commands(Dispatcher& dispatcher, FsScope& scope,
                              std::function<GtkWindow*()> main_window) {
  // The handlers keep this bare pointer, so the scope must outlive every call the dispatcher can
  // still make. The window getter is moved into shared storage that the three handlers own
  // together.
  FsScope* s = &scope;
  auto window = std::make_shared<std::function<GtkWindow*()>>(std::move(main_window));

  dispatcher.add("dialog_open_file", CommandSpec{{}, Runs::in_background},
                 [s, window](const Call& call) {
                   std::string error;
                   Request request;
                   request.kind = Kind::open_file;
                   request.title = "Open";
                   request.filters = read_dialog_filters(call.args, error);
                   // Malformed filters are refused before the dialog slot is claimed, so this
                   // return has nothing to release.
                   if (!error.empty()) return Answer::fail(error);
                   return ask_alone(request, *window, *s, false);
                 });
  dispatcher.add("dialog_open_folder", CommandSpec{{}, Runs::in_background},
                 [s, window](const Call& call) {
                   std::string title = optional_text(call.args, "title");
                   Request request;
                   request.kind = Kind::open_folder;
                   request.title = title.empty() ? "Open Folder" : title;
                   return ask_alone(request, *window, *s, true);
                 });
  dispatcher.add("dialog_save_file", CommandSpec{{}, Runs::in_background},
                 [s, window](const Call& call) {
                   std::string error;
                   Request request;
                   request.kind = Kind::save;
                   request.title = "Save";
                   request.default_path = optional_text(call.args, "defaultPath");
                   request.filters = read_dialog_filters(call.args, error);
                   if (!error.empty()) return Answer::fail(error);
                   return ask_alone(request, *window, *s, false);
                 });
}

}  // namespace glimmet
