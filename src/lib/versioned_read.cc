#include "lib/versioned_read.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "lib/beneath.h"
#include "lib/atomic_write.h"
#include "lib/utf8_text.h"

namespace glimmet {
namespace {

std::uint64_t rotate(std::uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }

std::uint64_t finish_lane(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  return h;
}

std::string hex64(std::uint64_t value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(16, '0');
  for (int i = 15; i >= 0; --i, value >>= 4) text[static_cast<std::size_t>(i)] = kDigits[value & 0xF];
  return text;
}

}  // namespace

Read read_bounded(int fd, std::uint64_t limit) {
  Read read;
  if (::fstat(fd, &read.info) != 0) {
    read.error = errno;
    return read;
  }
  if (S_ISDIR(read.info.st_mode)) {
    read.error = EISDIR;
    return read;
  }
  if (!S_ISREG(read.info.st_mode)) {
    read.error = EINVAL;
    return read;
  }
  if (static_cast<std::uint64_t>(read.info.st_size) > limit) {
    read.too_large = true;
    return read;
  }
  read.bytes.resize(static_cast<std::size_t>(read.info.st_size) + 1);
  std::size_t done = 0;
  for (;;) {
    if (done == read.bytes.size()) {
      if (done > limit) break;
      read.bytes.resize(std::min<std::uint64_t>(limit + 1, done * 2 + 4096));
    }
    ssize_t n = ::read(fd, read.bytes.data() + done, read.bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      read.error = errno;
      return read;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  if (done > limit) {
    read.too_large = true;
    read.bytes.clear();
    return read;
  }
  read.bytes.resize(done);
  return read;
}

int open_if_regular(int path_fd, int flags) {
  if (path_fd < 0) return path_fd;
  Fd held(path_fd);
  struct stat info {};
  if (::fstat(path_fd, &info) != 0) return -errno;
  if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) return -EINVAL;
  // The descriptor's own entry in /proc names this very file, whatever its path leads to now.
  std::string self = "/proc/self/fd/" + std::to_string(path_fd);
  int fd = ::open(self.c_str(), flags | O_CLOEXEC);
  return fd >= 0 ? fd : -errno;
}

int open_regular_at(int dir, const char* name, int flags) {
  int path_fd = ::openat(dir, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
  return open_if_regular(path_fd >= 0 ? path_fd : -errno, flags);
}

std::string failure_text(std::string_view what, const std::string& path, int error) {
  if (error == EINVAL) return "Couldn’t " + std::string(what) + " " + lossy_utf8(path) + ": it isn’t a regular file";
  return "Couldn’t " + std::string(what) + " " + lossy_utf8(path) + ": " + os_error_text(error);
}

std::string content_version(std::string_view bytes) {
  // Two lanes over every 8-byte word, each step a bijection of the lane for a given word, so that
  // any one changed word changes both.
  std::uint64_t a = 0x9E3779B97F4A7C15ull ^ bytes.size(), b = 0xC2B2AE3D27D4EB4Full + bytes.size();
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + i, 8);
    a = rotate(a ^ word, 29) * 0xBF58476D1CE4E5B9ull;
    b = rotate(b + word, 31) * 0x94D049BB133111EBull;
  }
  std::uint64_t tail = 0;
  std::memcpy(&tail, bytes.data() + i, bytes.size() - i);
  a = rotate(a ^ tail, 29) * 0xBF58476D1CE4E5B9ull;
  b = rotate(b + tail, 31) * 0x94D049BB133111EBull;
  return std::to_string(bytes.size()) + "-" + hex64(finish_lane(a)) + hex64(finish_lane(b ^ a));
}

}  // namespace glimmet
