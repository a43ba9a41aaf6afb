#include "lib/folder_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <set>
#include <vector>
#include <utility>

#include "lib/file_access.h"
#include "lib/folder_files.h"
#include "lib/utf8_text.h"

namespace glimmet {

int read_entries(int fd, std::size_t limit, FolderEntries& out) {
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    int error = errno;
    ::close(fd);
    return error;
  }
  std::unique_ptr<DIR, int (*)(DIR*)> guard(dir, ::closedir);
  for (;;) {
    errno = 0;
    struct dirent* entry = ::readdir(dir);
    if (!entry) return errno;
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (out.names.size() >= limit) {
      out.truncated = true;
      return 0;
    }
    unsigned char type = entry->d_type;
    if (type == DT_UNKNOWN) {
      struct stat info {};
      if (::fstatat(dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
        type = S_ISDIR(info.st_mode)   ? DT_DIR
               : S_ISREG(info.st_mode) ? DT_REG
               : S_ISLNK(info.st_mode) ? DT_LNK
                                       : DT_UNKNOWN;
      }
    }
    out.names.emplace_back(name);
    out.kinds.push_back(type == DT_DIR ? 'd' : type == DT_REG ? 'f' : type == DT_LNK ? 'l' : 'o');
    // A regular file's size lets the page plan its reads before it reads anything.
    struct stat info {};
    bool sized = type == DT_REG && ::fstatat(dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0;
    out.sizes.push_back(sized ? static_cast<std::uint64_t>(info.st_size) : 0);
  }
}

Answer fs_read_dir(const FsScope& scope, const std::string& path, std::size_t limit) {
  auto opened = open_for(scope, path, "list", "list", O_RDONLY | O_DIRECTORY);
  if (auto* failure = std::get_if<Answer>(&opened)) return std::move(*failure);
  FolderEntries entries;
  if (int error = read_entries(std::get<Fd>(opened).release(), limit, entries)) return os_failure("list", path, error);
  // Two parallel lists rather than one object per entry: a big folder answers ten times faster.
  Json::array_t names;
  names.reserve(entries.names.size());
  for (const std::string& name : entries.names) names.emplace_back(lossy_utf8(name));
  Json answer = Json::object();
  answer["names"] = std::move(names);
  answer["kinds"] = std::move(entries.kinds);
  answer["sizes"] = std::move(entries.sizes);
  answer["truncated"] = entries.truncated;
  return Answer::of(std::move(answer));
}

Answer fs_read_tree(const FsScope& scope, const std::string& path, const std::set<std::string>& skip, std::size_t limit) {
  auto opened = open_for(scope, path, "list", "list", O_RDONLY | O_DIRECTORY);
  if (auto* failure = std::get_if<Answer>(&opened)) return std::move(*failure);
  Fd root(std::get<Fd>(opened).release());
  // One frame a folder being walked: its entries, read whole, and how far the walk is in them.
  // Each holds its folder open to enter the folders in it, the deepest few only: a shallower one
  // is opened again, beneath the root, when the walk comes back to it.
  struct Frame {
    Fd fd;
    std::string relative;
    FolderEntries entries;
    std::size_t next = 0;
  };
  constexpr std::size_t kOpenFrames = 64;
  std::vector<Frame> stack;
  // Takes `fd` (a folder opened for reading); answers 0 or the error number of its listing.
  auto enter = [&](int fd, std::string relative) -> int {
    Fd held(fd);
    int again = ::dup(fd);
    if (again < 0) return errno;
    FolderEntries entries;
    if (int error = read_entries(again, kFolderListingLimit, entries)) return error;
    stack.push_back(Frame{std::move(held), std::move(relative), std::move(entries), 0});
    if (stack.size() > kOpenFrames) stack[stack.size() - kOpenFrames - 1].fd = Fd();
    return 0;
  };
  int top = ::dup(root.get());
  if (top < 0) return os_failure("list", path, errno);
  if (int error = enter(top, "")) return os_failure("list", path, error);

  Json::array_t paths, leftovers;
  std::vector<std::uint64_t> sizes;
  std::size_t unreadable = 0;
  bool truncated = false, backups = false;
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.entries.truncated) truncated = true;
    if (frame.next == frame.entries.names.size()) {
      stack.pop_back();
      continue;
    }
    std::size_t i = frame.next++;
    const std::string& name = frame.entries.names[i];
    std::string relative = frame.relative.empty() ? name : frame.relative + "/" + name;
    char kind = frame.entries.kinds[i];
    if (kind == 'd') {
      // The backups are never searched; folders the user leaves out are not entered.
      if (name == kBackupsFolderName) {
        backups = backups || frame.relative.empty();
        continue;
      }
      if (skip.contains(name)) continue;
      // A name that isn't UTF-8 reaches the page changed, and nothing below it could be read by
      // the path the page has: such a folder counts as one that couldn't be listed.
      if (!is_valid_utf8(name)) {
        ++unreadable;
        continue;
      }
      if (paths.size() >= limit) {
        truncated = true;
        continue;
      }
      if (!frame.fd) {
        int again = open_beneath(root.get(), frame.relative, O_PATH | O_DIRECTORY);
        if (again >= 0) frame.fd = Fd(again);
      }
      int child = frame.fd ? ::openat(frame.fd.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1;
      if (child < 0 || enter(child, std::move(relative)) != 0) ++unreadable;
    } else if (kind == 'f' && name.ends_with(".glimmet-tmp")) {
      leftovers.emplace_back(lossy_utf8(relative));
    } else if (kind == 'f' && paths.size() >= limit) {
      truncated = true;
    } else if (kind == 'f') {
      paths.emplace_back(lossy_utf8(relative));
      sizes.push_back(frame.entries.sizes[i]);
    }
  }
  Json answer = Json::object();
  answer["paths"] = std::move(paths);
  answer["sizes"] = std::move(sizes);
  answer["unreadable"] = unreadable;
  answer["truncated"] = truncated;
  answer["leftovers"] = std::move(leftovers);
  answer["backups"] = backups;
  return Answer::of(std::move(answer));
}

}  // namespace glimmet
