// Native file dialogs for the page: open one file (with filters), open one folder, save.
//
// Each dialog command runs on a worker thread of its own that waits while the dialog, which GTK
// only allows on the main thread, is shown there. A picked file or folder is granted in the
// file-system scope (a folder with everything below it) before the page hears of it.
//
//   dialog_open_file   {filters?: [{name, extensions}]}            → path or null
//   dialog_open_folder {title?}                                      → path or null
//   dialog_save_file   {defaultPath?, filters?: [{name, extensions}]} → path or null
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "lib/dispatcher.h"
#include "lib/fs_scope.h"

typedef struct _GtkWindow GtkWindow;
typedef struct _GtkFileFilter GtkFileFilter;

namespace glimmet {

struct DialogFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot
};

// Reads the optional argument `filters`; answers the failure sentence through `error` when it
// is present but not a list of {name: string, extensions: [string]}.
std::vector<DialogFilter> read_dialog_filters(const Json& args, std::string& error);

// The glob that matches `extension` in any letter case: "json" gives "*.[jJ][sS][oO][nN]".
std::string extension_glob(const std::string& extension);

void register_dialog_commands(Dispatcher& dispatcher, FsScope& scope,
                              std::function<GtkWindow*()> main_window);

}  // namespace glimmet
