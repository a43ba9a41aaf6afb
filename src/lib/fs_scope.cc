#include "lib/fs_scope.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include <sstream>

#include "lib/atomic_write.h"
#include "lib/folders.h"
#include "lib/own_files.h"

namespace glimmet {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> parts_of(const fs::path& path) {
  std::vector<std::string> parts;
  for (const auto& part : path) {
    std::string text = part.string();
    if (!text.empty()) parts.push_back(std::move(text));
  }
  return parts;
}

}  // namespace

ScopeFolders default_scope_folders() {
  return {app_data_dir(), trusted_state_dir() / "file-scope"};
}

bool passes_path_rule(std::string_view path) {
  if (path.empty() || path.front() != '/') return false;
  if (path.find('\0') != std::string_view::npos) return false;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    if (part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

fs::path resolve_path(const fs::path& path) {
  std::vector<std::string> parts = parts_of(path);
  // parts[0] is the root "/"; find the longest prefix that canonicalizes.
  for (std::size_t keep = parts.size(); keep > 0; --keep) {
    fs::path prefix;
    for (std::size_t i = 0; i < keep; ++i) prefix /= parts[i];
    std::error_code error;
    fs::path real = fs::canonical(prefix, error);
    if (error) continue;
    for (std::size_t i = keep; i < parts.size(); ++i) real /= parts[i];
    return real;
  }
  return path;
}

bool path_within(const fs::path& path, const fs::path& folder) {
  std::vector<std::string> inner = parts_of(path);
  std::vector<std::string> outer = parts_of(folder);
  if (outer.size() > inner.size()) return false;
  for (std::size_t i = 0; i < outer.size(); ++i) {
    if (inner[i] != outer[i]) return false;
  }
  return true;
}

fs::path FsScope::OwnFolder::resolved() const {
  struct stat before {};
  bool folder = ::stat(path_.c_str(), &before) == 0 && S_ISDIR(before.st_mode);
  {
    std::lock_guard lock(mutex_);
    if (folder && known_ && before.st_dev == device_ && before.st_ino == inode_) return resolved_;
  }
  fs::path resolved = resolve_path(path_);
  struct stat after {};
  // Kept only when the path led to the same folder all through the resolution.
  if (folder && ::stat(path_.c_str(), &after) == 0 && after.st_dev == before.st_dev && after.st_ino == before.st_ino) {
    std::lock_guard lock(mutex_);
    resolved_ = resolved;
    device_ = before.st_dev;
    inode_ = before.st_ino;
    known_ = true;
  }
  return resolved;
}

FsScope::FsScope(ScopeFolders folders)
    : folders_(std::move(folders)), app_data_(folders_.app_data), state_folder_(folders_.state_file.parent_path()) {
  // Read through the guarded door: a FIFO there would hold the start in its open, and a link to a
  // device would be read without end. Such a record is ignored, and the next grant replaces it.
  Read record = read_own_file(folders_.state_file, kScopeRecordLimit);
  if (failed(record)) {
    note_ignored("the record of granted folders", folders_.state_file, record, kScopeRecordLimit);
    return;
  }
  std::istringstream in(record.bytes);
  std::string line;
  while (std::getline(in, line)) {
    std::size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    std::string kind = line.substr(0, tab);
    std::string path = line.substr(tab + 1);
    if ((kind != "folder" && kind != "file") || !passes_path_rule(path)) continue;
    grants_.push_back({fs::path(path), kind == "folder"});
  }
}

bool FsScope::allow_folder(std::string_view path) { return grant(path, true); }
bool FsScope::allow_file(std::string_view path) { return grant(path, false); }

bool FsScope::grant(std::string_view path, bool folder) {
  if (!passes_path_rule(path)) return false;
  fs::path resolved = resolve_path(fs::path(path));
  std::lock_guard lock(mutex_);
  for (const Grant& existing : grants_) {
    if (existing.folder == folder && existing.path == resolved) return true;
  }
  grants_.push_back({resolved, folder});
  save_locked();
  return true;
}

std::optional<std::pair<fs::path, bool>> FsScope::grant_of(const fs::path& resolved) const {
  if (path_within(resolved, state_folder_.resolved())) return std::nullopt;
  fs::path app_data = app_data_.resolved();
  if (path_within(resolved, app_data)) return std::pair{app_data, true};
  std::lock_guard lock(mutex_);
  for (const Grant& grant : grants_) {
    if (grant.folder ? path_within(resolved, grant.path) : resolved == grant.path) {
      return std::pair{grant.path, grant.folder};
    }
  }
  return std::nullopt;
}

bool FsScope::allows(const fs::path& path) const {
  return path.is_absolute() && grant_of(resolve_path(path)).has_value();
}

Reach FsScope::reach(const fs::path& path, LastLink last) const {
  Reach reach;
  if (!path.is_absolute()) return reach;
  std::vector<std::string> parts = parts_of(path);
  if (last == LastLink::keep && parts.size() > 1) {
    std::string name = parts.back();
    reach.resolved_ = resolve_path(path.parent_path()) / name;
  } else {
    reach.resolved_ = resolve_path(path);
  }
  auto grant = grant_of(reach.resolved_);
  if (!grant) return reach;
  reach.root_ = grant->first;
  reach.state_folder_ = state_folder_.resolved();
  std::vector<std::string> below = parts_of(reach.resolved_);
  for (std::size_t i = parts_of(reach.root_).size(); i < below.size(); ++i) {
    if (!reach.relative_.empty()) reach.relative_ += '/';
    reach.relative_ += below[i];
  }
  if (hook_after_check_) hook_after_check_(reach.resolved_);

  if (grant->second) {
    // The grant's folder as checked: no link anywhere on its path, so a folder replaced by a link
    // after it was granted is refused. One that does not exist yet is left to `make_folders`.
    int fd = open_without_links(reach.root_.native(), O_PATH | O_DIRECTORY);
    if (fd >= 0) {
      reach.root_fd_ = Fd(fd);
    } else if (fd != -ENOENT) {
      return reach;
    }
  }
  reach.allowed_ = true;
  return reach;
}

int Reach::inside(int fd, std::string_view name) const {
  if (fd < 0) return fd;
  fs::path where = descriptor_path(fd);
  if (!name.empty()) where /= std::string(name);
  if (where.empty() || !path_within(where, root_) || path_within(where, state_folder_)) {
    ::close(fd);
    return -EXDEV;
  }
  return fd;
}

int Reach::open(int flags, mode_t mode) const {
  if (root_fd_) return inside(open_beneath(root_fd_.get(), relative_, flags, mode));
  // A file grant, or a folder grant that does not exist (so neither does anything below it).
  if (!relative_.empty()) return -ENOENT;
  return inside(open_without_links(root_.native(), flags));
}

int Reach::open_folder(std::string& name) const {
  std::size_t slash = relative_.rfind('/');
  if (relative_.empty()) {
    // The grant itself: its name in the folder above it.
    if (!root_.has_parent_path() || root_ == root_.root_path()) return -EISDIR;
    name = root_.filename().native();
    return inside(open_without_links(root_.parent_path().native(), O_PATH | O_DIRECTORY), name);
  }
  if (!root_fd_) return -ENOENT;
  name = slash == std::string::npos ? relative_ : relative_.substr(slash + 1);
  std::string_view folder = slash == std::string::npos ? std::string_view() : std::string_view(relative_).substr(0, slash);
  return inside(open_beneath(root_fd_.get(), folder, O_PATH | O_DIRECTORY), name);
}

int Reach::make_folders() const {
  // What is made is handed out only once the kernel has given its path, which it gives for paths
  // shorter than PATH_MAX only: a longer one is refused before anything is made.
  std::size_t base = root_.native().size() + 1;
  std::size_t longest = base < PATH_MAX ? PATH_MAX - 1 - base : 0;
  if (root_fd_) return inside(make_folders_beneath(root_fd_.get(), relative_, longest));
  if (relative_.size() > longest) return -ENAMETOOLONG;
  int made = open_without_links(root_.native(), O_PATH | O_DIRECTORY, true);
  if (made < 0) return made;
  Fd root(made);
  return inside(make_folders_beneath(root.get(), relative_, longest));
}

void FsScope::save_locked() const {
  std::ostringstream out;
  for (const Grant& grant : grants_) {
    const std::string& text = grant.path.native();
    // One grant per line: a path holding a line break is granted for this run only.
    if (text.find('\n') != std::string::npos) continue;
    out << (grant.folder ? "folder" : "file") << '\t' << text << '\n';
  }
  std::string content = out.str();
  fs::path folder = folders_.state_file.parent_path();
  std::error_code error;
  fs::create_directories(folder, error);
  ::chmod(folder.c_str(), 0700);
  // A failure to persist leaves the grant in force for this run; the user can pick again.
  (void)write_atomically(folder, folders_.state_file.filename().native(),
                         std::span(reinterpret_cast<const std::uint8_t*>(content.data()),
                                   content.size()));
}

FsScope& shared_scope() {
  static FsScope scope(default_scope_folders());
  return scope;
}

}  // namespace glimmet
