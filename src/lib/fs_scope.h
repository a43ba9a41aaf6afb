// The file-system scope: which paths the page may read, list and write.
//
// The scope holds the application-data folder (with everything below it), the files and folders
// the user picked in a dialog (a folder with everything below it) and the files handed to the
// program. Every check is made on the resolved path (the real path of its longest existing
// prefix, the rest appended), so a symbolic link inside a granted folder cannot lead a read or a
// write outside it. Grants are kept across runs in a host-only file that lies outside the
// page-writable data folder; that file's folder is never in the scope, whatever is granted.
#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace glimmet {

struct ScopeFolders {
  std::filesystem::path app_data;    // the application-data folder (may not exist yet)
  std::filesystem::path state_file;  // where grants persist; its folder is refused to the page
};

// $XDG_DATA_HOME/se.corvel.glimmet and $XDG_STATE_HOME/se.corvel.glimmet/file-scope.
ScopeFolders default_scope_folders();

// The path rule: absolute, and no component is "." or "..". Applies to the text exactly as the
// page sent it, before anything touches the disk. A NUL byte also fails it.
bool passes_path_rule(std::string_view path);

// The real path of the longest prefix of `path` that can be canonicalized, with the remaining
// components appended unchanged. `path` must be absolute.
std::filesystem::path resolve_path(const std::filesystem::path& path);

// True when `path` is `folder` or lies below it, compared component by component.
bool path_within(const std::filesystem::path& path, const std::filesystem::path& folder);

class FsScope {
 public:
  // Reads the persisted grants of `folders.state_file` (a missing or unreadable file is an empty
  // list; lines that do not hold an absolute path are skipped).
  explicit FsScope(ScopeFolders folders);

  // Grants a folder with everything below it, or one file; the resolved form is kept and
  // persisted. A path that fails the path rule is not granted (answers false).
  bool allow_folder(std::string_view path);
  bool allow_file(std::string_view path);

  // True when the resolved `path` is the application-data folder or below it, a granted file, or
  // lies in a granted folder, and is not inside the host-only state folder. Does not apply the
  // path rule: callers apply it first to the text they were sent.
  bool allows(const std::filesystem::path& path) const;

  const std::filesystem::path& app_data() const { return folders_.app_data; }
  const std::filesystem::path& state_file() const { return folders_.state_file; }

 private:
  struct Grant {
    std::filesystem::path path;
    bool folder;
  };
  bool grant(std::string_view path, bool folder);
  void save_locked() const;

  ScopeFolders folders_;
  mutable std::mutex mutex_;
  std::vector<Grant> grants_;
};

// The program's one scope, made with `default_scope_folders()` on first use. Thread-safe.
FsScope& shared_scope();

}  // namespace glimmet
