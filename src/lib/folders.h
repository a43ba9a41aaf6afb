// Where the program keeps things on disk, per user.
#pragma once

#include <filesystem>
#include <string>

namespace glimmet {

// The application identifier; it names the per-user folders and keys the single instance.
inline constexpr const char* kIdentifier = "se.corvel.glimmet";

// The application-data folder: $XDG_DATA_HOME/se.corvel.glimmet. The page may read and write in it.
std::filesystem::path app_data_dir();

// The web view's storage (local storage and the like), below the application-data folder.
std::filesystem::path webview_data_dir();

// The web view's caches: $XDG_CACHE_HOME/se.corvel.glimmet/webview.
std::filesystem::path webview_cache_dir();

// State that the host itself must be able to trust, such as the persisted file-system scope:
// $XDG_STATE_HOME/se.corvel.glimmet, outside the page-writable application-data folder.
std::filesystem::path trusted_state_dir();

// The program's resource folder: the folder of the running executable. Empty when it cannot be
// found (callers then serve nothing from it, rather than falling back to the working folder).
std::filesystem::path resource_dir();

}  // namespace glimmet
