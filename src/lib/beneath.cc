#include "lib/beneath.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <vector>

namespace glimmet {
namespace {

constexpr int kMaxLinks = 40;  // as the kernel's own limit
// openat2 answers EAGAIN when a rename raced with a ".." in the resolution; it may be retried.
constexpr int kRaceRetries = 64;

std::atomic<bool> openat2_wanted{true};
std::atomic<bool> openat2_missing{false};

bool openat2_usable() { return openat2_wanted.load() && !openat2_missing.load(); }

// The descriptor, or minus the error number; ENOSYS marks openat2 as missing for good.
int call_openat2(int dir, const char* path, int flags, mode_t mode, std::uint64_t resolve) {
  struct open_how how {};
  how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
  bool creates = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
  how.mode = creates ? mode : 0;
  how.resolve = resolve;
  for (int attempt = 0; attempt < kRaceRetries; ++attempt) {
    long fd = ::syscall(SYS_openat2, dir, path, &how, sizeof how);
    if (fd >= 0) return static_cast<int>(fd);
    if (errno == ENOSYS) openat2_missing = true;
    if (errno != EAGAIN) return -errno;
  }
  return -EAGAIN;
}

// Pushes the components of `path` so that the first one is taken first (from the back).
void push_parts(std::vector<std::string>& pending, std::string_view path) {
  std::vector<std::string> parts;
  for (std::size_t start = 0; start < path.size();) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    if (slash > start) parts.emplace_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  pending.insert(pending.end(), parts.rbegin(), parts.rend());
}

// What a walk does with a missing folder on the way.
enum class Missing {
  fails,  // ENOENT
  check,  // counted as a folder to make, and the path resolved without making anything
  made,   // made as a folder, then entered
};

// The walk used where openat2 is missing, and to make folders. Resolves `relative` beneath `dir`
// one component at a time: each folder is opened with O_NOFOLLOW, and each link is read and its
// target resolved by the walk itself, never by the kernel. An absolute target, or ".." above
// `dir`, answers EXDEV; without `links`, any link answers ELOOP. With Missing::check, nothing is
// opened at the end: `resolved` gets the path the walk ends at beneath `dir` ("/"-joined, links
// followed and ".." applied, the folders still to make as named), and the answer is 0 or the
// failure making them would meet.
int walk(int dir, std::string_view relative, int flags, mode_t mode, bool links, Missing missing_folders,
         std::string* resolved = nullptr) {
  std::vector<std::string> pending;
  push_parts(pending, relative);
  // With no link to follow and no ".." to come, a folder's parents are never entered again.
  bool may_go_up = links || std::find(pending.begin(), pending.end(), "..") != pending.end();
  std::vector<Fd> entered;  // the folders entered beneath `dir`, innermost last
  auto current = [&] { return entered.empty() ? dir : entered.back().get(); };
  bool checking = missing_folders == Missing::check;
  std::vector<std::string> names;  // checking: the path so far, its last `to_make` names not there
  std::size_t to_make = 0;
  int followed = 0;
  while (!pending.empty()) {
    std::string part = std::move(pending.back());
    pending.pop_back();
    if (part == ".") continue;
    if (part == "..") {
      if (to_make > 0) {
        --to_make;
        names.pop_back();
        continue;
      }
      if (entered.empty()) return -EXDEV;
      entered.pop_back();
      if (checking) names.pop_back();
      continue;
    }
    bool last = pending.empty();
    if (to_make > 0) {
      // Beneath a folder still to make: nothing is there yet.
      if (part.size() > NAME_MAX) return -ENAMETOOLONG;
      names.push_back(std::move(part));
      ++to_make;
      continue;
    }
    struct stat info {};
    if (::fstatat(current(), part.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
      if (S_ISLNK(info.st_mode)) {
        if (last && (flags & O_CREAT) && (flags & O_EXCL)) return -EEXIST;
        if (!links || (last && (flags & O_NOFOLLOW))) return -ELOOP;
        if (++followed > kMaxLinks) return -ELOOP;
        char target[PATH_MAX];
        ssize_t length = ::readlinkat(current(), part.c_str(), target, sizeof target);
        if (length < 0) return -errno;
        if (length == 0) return -ENOENT;
        if (target[0] == '/') return -EXDEV;
        push_parts(pending, std::string_view(target, static_cast<std::size_t>(length)));
        continue;
      }
    } else if (errno == ENOENT && checking) {
      if (part.size() > NAME_MAX) return -ENAMETOOLONG;
      names.push_back(std::move(part));
      ++to_make;
      continue;
    } else if (errno == ENOENT && missing_folders == Missing::made) {
      if (::mkdirat(current(), part.c_str(), 0777) != 0 && errno != EEXIST) return -errno;
    } else if (errno != ENOENT) {
      return -errno;
    }
    if (last && !checking) {
      // O_NOFOLLOW: a link put there since the look above is refused, not followed.
      int fd = ::openat(current(), part.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
      return fd >= 0 ? fd : -errno;
    }
    int fd = ::openat(current(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -errno;
    if (may_go_up || entered.empty()) {
      entered.emplace_back(fd);
    } else {
      entered.back() = Fd(fd);
    }
    if (checking) names.push_back(std::move(part));
  }
  if (checking) {
    resolved->clear();
    for (const std::string& name : names) resolved->append(resolved->empty() ? "" : "/").append(name);
    return 0;
  }
  // The path named `dir` itself, or ended in "." or "..".
  int fd = ::openat(current(), ".", flags | O_CLOEXEC, mode);
  return fd >= 0 ? fd : -errno;
}

}  // namespace

Fd& Fd::operator=(Fd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

Fd::~Fd() {
  if (fd_ >= 0) ::close(fd_);
}

int Fd::release() {
  int fd = fd_;
  fd_ = -1;
  return fd;
}

int open_beneath(int dir, std::string_view relative, int flags, mode_t mode) {
  if (!relative.empty() && relative.front() == '/') return -EXDEV;
  if (openat2_usable()) {
    std::string path = relative.empty() ? "." : std::string(relative);
    int fd = call_openat2(dir, path.c_str(), flags, mode, RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS);
    if (fd != -ENOSYS) return fd;
  }
  return walk(dir, relative, flags, mode, true, Missing::fails);
}

int open_without_links(const std::string& path, int flags, bool make_folders) {
  if (path.empty() || path.front() != '/') return -EINVAL;
  if (!make_folders && openat2_usable()) {
    int fd = call_openat2(AT_FDCWD, path.c_str(), flags, 0, RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS);
    if (fd != -ENOSYS) return fd;
  }
  Fd root(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!root) return -errno;
  return walk(root.get(), std::string_view(path).substr(1), flags, 0, false,
              make_folders ? Missing::made : Missing::fails);
}

int open_beneath_without_links(int dir, std::string_view relative, int flags, mode_t mode, bool make_folders) {
  if (!relative.empty() && relative.front() == '/') return -EXDEV;
  if (!make_folders && openat2_usable()) {
    std::string path = relative.empty() ? "." : std::string(relative);
    int fd = call_openat2(dir, path.c_str(), flags, mode, RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS);
    if (fd != -ENOSYS) return fd;
  }
  return walk(dir, relative, flags, mode, false, make_folders ? Missing::made : Missing::fails);
}

int make_folders_beneath(int dir, std::string_view relative, std::size_t longest) {
  if (!relative.empty() && relative.front() == '/') return -EXDEV;
  std::string resolved;
  int checked = walk(dir, relative, O_PATH | O_DIRECTORY, 0, true, Missing::check, &resolved);
  if (checked < 0) return checked;
  if (resolved.size() > longest) return -ENAMETOOLONG;
  // Made along the path as checked: a link put there since is refused, not followed.
  return walk(dir, resolved, O_PATH | O_DIRECTORY, 0, false, Missing::made);
}

std::string descriptor_path(int fd) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[PATH_MAX];
  ssize_t length = ::readlink(link, target, sizeof target);
  // A path as long as the buffer may have been cut short.
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target || target[0] != '/') return {};
  return std::string(target, static_cast<std::size_t>(length));
}

bool use_openat2(bool use) { return openat2_wanted.exchange(use); }

}  // namespace glimmet
