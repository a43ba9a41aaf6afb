/*
 * Works out the per-user folders from the XDG variables, or from defaults below the home folder,
 * and the program's own folder from /proc; it only computes paths and creates nothing.
 */
#include "lib/folders.h"

#include <glib.h>

#include <system_error>

namespace glimmet {
namespace {

// XDG variables are read afresh each time so that a test can point them elsewhere.
std::filesystem::path xdg(const char* variable, const char* fallback_below_home) {
  const char* value = g_getenv(variable);
  // An unset, empty or relative value gives way to the fallback, so a relative one can't tie the
  // result to the working folder.
  if (value && value[0] == '/') return value;
  return std::filesystem::path(g_get_home_dir()) / fallback_below_home;
}

}  // namespace

std::filesystem::path app_data_dir() { return xdg("XDG_DATA_HOME", ".local/share") / kIdentifier; }

std::filesystem::path webview_data_dir() { return app_data_dir() / "webview"; }

std::filesystem::path webview_cache_dir() { return xdg("XDG_CACHE_HOME", ".cache") / kIdentifier / "webview"; }

std::filesystem::path trusted_state_dir() { return xdg("XDG_STATE_HOME", ".local/state") / kIdentifier; }

std::filesystem::path resource_dir() {
  std::error_code error;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || !exe.is_absolute()) return {};
  return exe.parent_path();
}

}  // namespace glimmet
