#include "lib/own_files.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>

#include "lib/atomic_write.h"
#include "lib/utf8_text.h"

namespace glimmet {

int open_own_file(const std::filesystem::path& path, OwnLinks links) {
  int path_fd = ::open(path.c_str(), O_PATH | O_CLOEXEC | (links == OwnLinks::refuse ? O_NOFOLLOW : 0));
  return open_if_regular(path_fd >= 0 ? path_fd : -errno, O_RDONLY | O_NONBLOCK | O_NOCTTY);
}

Read read_own_file(const std::filesystem::path& path, std::uint64_t limit, OwnLinks links) {
  int fd = open_own_file(path, links);
  if (fd < 0) {
    Read read;
    read.error = -fd;
    return read;
  }
  Fd held(fd);
  return read_bounded(held.get(), limit);
}

std::string ignored_text(std::string_view what, const std::filesystem::path& path, const Read& read, std::uint64_t limit) {
  std::string why = read.too_large         ? "it is over " + std::to_string(limit) + " bytes"
                    : read.error == EINVAL ? std::string("it isn’t a regular file")
                                           : os_error_text(read.error);
  return "Glimmet ignored " + std::string(what) + " " + lossy_utf8(path.native()) + ": " + why + ".";
}

void note_ignored(std::string_view what, const std::filesystem::path& path, const Read& read, std::uint64_t limit) {
  if (!read.too_large && (read.error == 0 || read.error == ENOENT)) return;
  std::string line = "glimmet: " + ignored_text(what, path, read, limit) + "\n";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace glimmet
