// The file-system scope: which paths the page may read, list and write.
//
// The scope holds the application-data folder (with everything below it), the files and folders
// the user picked in a dialog (a folder with everything below it) and the files handed to the
// program. Every check is made on the resolved path (the real path of its longest existing
// prefix, the rest appended), so a symbolic link inside a granted folder cannot lead a read or a
// write outside it. What was checked is what is used: `reach` opens the grant's own folder
// without following any link and hands out the rest of the resolved path, which the file
// commands open beneath that descriptor only, so a link changed after the check cannot lead the
// use outside the grant either. Grants are kept across runs in a host-only file that lies outside
// the page-writable data folder; that file's folder is never in the scope, whatever is granted.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/beneath.h"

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

// How a path's last component is resolved when it is reached.
enum class LastLink {
  follow,  // a link there is followed: the command acts on what it leads to
  keep,    // a link there is the target itself (its own metadata)
};

// A path of the scope, reached on one resolution: the grant it lies in, held open from the check
// on, and the rest of the resolved path beneath it. Every use opens from the held folder, never
// from the path's text again; each descriptor handed out is checked once more to lie inside the
// grant and outside the host's state folder.
class Reach {
 public:
  // False when the scope does not hold the path, or when the disk no longer matches what was
  // checked (the grant's folder replaced by a link, say). Nothing else may be called then.
  bool allowed() const { return allowed_; }
  // The checked path: resolved as `FsScope::reach` was asked to.
  const std::filesystem::path& resolved() const { return resolved_; }

  // Opens the target with the `open` flags and mode. Answers the descriptor, or minus the error
  // number: EXDEV when the path now leads out of the grant.
  int open(int flags, mode_t mode = 0) const;
  // Opens the folder that holds the target (as a folder, O_PATH) and sets `name` to the target's
  // name in it; for the grant itself, its parent folder. Answers as `open`.
  int open_folder(std::string& name) const;
  // Makes the target as a folder, with every missing folder above it up to the grant's own
  // folder (made too when the application-data folder does not exist yet). Answers as `open`;
  // a request that would fail part way makes nothing (see `make_folders_beneath`), nor does one
  // whose path is PATH_MAX bytes or longer (ENAMETOOLONG).
  int make_folders() const;

 private:
  friend class FsScope;
  // Checks a descriptor about to be handed out: `fd` (and `name` in it, when given) must still
  // lie in the grant and outside the state folder. Closes `fd` and answers -EXDEV otherwise.
  int inside(int fd, std::string_view name = {}) const;

  bool allowed_ = false;
  std::filesystem::path resolved_;
  std::filesystem::path root_;          // the grant: a folder or a file, resolved
  std::filesystem::path state_folder_;  // resolved; never handed out
  std::string relative_;                // `resolved_` below `root_`, "/"-joined; empty for the root
  Fd root_fd_;                          // the grant's folder (O_PATH); empty for a file grant or a
                                        // folder that does not exist yet
};

// The largest record of granted folders read; a larger one is ignored.
inline constexpr std::uint64_t kScopeRecordLimit = 16u << 20;

class FsScope {
 public:
  // Reads the persisted grants of `folders.state_file` through the guarded read of the host's own
  // files (`read_own_file`): a missing file is an empty list, and so is one that is no regular
  // file (a FIFO, a link), over `kScopeRecordLimit` or unreadable, said in one line on standard
  // error; lines that do not hold an absolute path are skipped.
  explicit FsScope(ScopeFolders folders);

  // Grants a folder with everything below it, or one file; the resolved form is kept and
  // persisted. A path that fails the path rule is not granted (answers false).
  bool allow_folder(std::string_view path);
  bool allow_file(std::string_view path);

  // True when the resolved `path` is the application-data folder or below it, a granted file, or
  // lies in a granted folder, and is not inside the host-only state folder. Does not apply the
  // path rule: callers apply it first to the text they were sent.
  bool allows(const std::filesystem::path& path) const;

  // The check of `allows`, then the grant's folder opened without following links: what the
  // commands use to open, list, make and replace, beneath that descriptor only.
  Reach reach(const std::filesystem::path& path, LastLink last = LastLink::follow) const;

  // For tests: called by `reach` after the check and before anything is opened, with the checked
  // path, so a test can change the disk exactly there.
  void set_hook_after_check(std::function<void(const std::filesystem::path&)> hook) {
    hook_after_check_ = std::move(hook);
  }

  // For tests: called by the reads with the open file's descriptor after its size was taken and
  // before its bytes are read, so a test can grow the file exactly there.
  void set_hook_before_read(std::function<void(int fd)> hook) { hook_before_read_ = std::move(hook); }
  void before_read(int fd) const {
    if (hook_before_read_) hook_before_read_(fd);
  }

  const std::filesystem::path& app_data() const { return folders_.app_data; }
  const std::filesystem::path& state_file() const { return folders_.state_file; }

 private:
  struct Grant {
    std::filesystem::path path;
    bool folder;
  };
  // One of the program's own folders by its resolved path, resolved once and again only when the
  // path no longer leads to the folder resolved then (or to no folder yet): a folder's resolved
  // path is fixed by the folder itself, so one `stat` stands in for resolving each component.
  class OwnFolder {
   public:
    explicit OwnFolder(std::filesystem::path path) : path_(std::move(path)) {}
    std::filesystem::path resolved() const;

   private:
    std::filesystem::path path_;
    mutable std::mutex mutex_;
    mutable std::filesystem::path resolved_;
    mutable bool known_ = false;
    mutable dev_t device_ = 0;
    mutable ino_t inode_ = 0;
  };
  bool grant(std::string_view path, bool folder);
  void save_locked() const;
  // The grant that holds the resolved `path` (a folder's or a file's own path, resolved), or
  // nothing when the scope does not hold it.
  std::optional<std::pair<std::filesystem::path, bool>> grant_of(const std::filesystem::path& resolved) const;

  ScopeFolders folders_;
  OwnFolder app_data_;
  OwnFolder state_folder_;
  mutable std::mutex mutex_;
  std::vector<Grant> grants_;
  std::function<void(const std::filesystem::path&)> hook_after_check_;
  std::function<void(int fd)> hook_before_read_;
};

// The program's one scope, made with `default_scope_folders()` on first use. Thread-safe.
FsScope& shared_scope();

}  // namespace glimmet
