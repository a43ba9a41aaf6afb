#include "lib/guarded_write.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <span>
#include <thread>
#include <variant>

#include "lib/atomic_write.h"
#include "lib/beneath.h"
#include "lib/file_access.h"
#include "lib/versioned_read.h"

namespace glimmet {
namespace {

bool is_digest(const std::string& text) {
  if (text.size() != 64) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// Takes the lock of `file_name` in the open folder `folder`, waiting up to `wait` for another
// holder. Answers the lock file's descriptor (the lock goes with it), minus an error number when
// the lock file can't be had, or 0 when the wait ran out.
int take_lock(int folder, const std::string& file_name, std::chrono::milliseconds wait) {
  std::string lock_name = "." + file_name + ".lock";
  int fd = ::openat(folder, lock_name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd < 0) return -errno;
  auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
    int error = errno;
    if (error != EWOULDBLOCK && error != EINTR) {
      ::close(fd);
      return -error;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      ::close(fd);
      return 0;
    }
    // Another writer holds it for one write: a library's read, compare and rename.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// The digest of the regular file `file_name` in `folder`, "" when there is none, or minus an
// error number. The file is opened through the guarded door of the host's reads, its type seen
// before any open: something else under the file's name (a link left there, a folder, a FIFO, a
// device) is no file the caller read, and so is one larger than a file compared may be.
std::variant<std::string, int> digest_of(int folder, const std::string& file_name) {
  int fd = open_regular_at(folder, file_name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (fd == -ENOENT) return std::string();
  if (fd == -EINVAL) return std::string("-");
  if (fd < 0) return fd;
  Fd file(fd);
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return -errno;
  if (!S_ISREG(info.st_mode) || static_cast<std::uint64_t>(info.st_size) > kCompareLimit) return std::string("-");
  GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
  std::uint8_t buffer[65536];
  std::uint64_t done = 0;
  for (;;) {
    ssize_t n = ::read(file.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int error = errno;
      g_checksum_free(checksum);
      return -error;
    }
    if (n == 0) break;
    done += static_cast<std::uint64_t>(n);
    if (done > kCompareLimit) {
      // It grew past what a file compared may be while it was read.
      g_checksum_free(checksum);
      return std::string("-");
    }
    g_checksum_update(checksum, buffer, n);
  }
  std::string digest = g_checksum_get_string(checksum);
  g_checksum_free(checksum);
  return digest;
}

}  // namespace

std::string sha256_hex(std::string_view bytes) {
  gchar* digest = g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string text(digest);
  g_free(digest);
  return text;
}

Answer write_text_file_if_unchanged(const FsScope& scope, const std::string& path, const std::string& contents,
                                    const Json& was, std::chrono::milliseconds wait) {
  if (!was.is_null() && !(was.is_string() && is_digest(was.get_ref<const std::string&>()))) {
    return Answer::fail("The file’s expected digest isn’t valid");
  }
  if (!passes_path_rule(path)) return Answer::fail("Glimmet won’t write to " + path);
  auto reached = reach_for(scope, path, "write");
  if (auto* refused = std::get_if<Answer>(&reached)) return std::move(*refused);
  const Reach& reach = std::get<Reach>(reached);
  std::string_view trimmed = path;
  while (!trimmed.empty() && trimmed.back() == '/') trimmed.remove_suffix(1);
  if (trimmed.empty() || !reach.resolved().has_parent_path() || reach.resolved() == reach.resolved().root_path()) {
    return Answer::fail("The file has no folder");
  }
  if (trimmed.substr(trimmed.rfind('/') + 1).empty()) return Answer::fail("The path names no file");
  std::string name;
  int folder_fd = reach.open_folder(name);
  if (folder_fd == -EXDEV) return Answer::fail(refusal_text(path, "write"));
  if (folder_fd < 0) return Answer::fail(os_error_text(-folder_fd));
  Fd folder(folder_fd);

  int lock_fd = take_lock(folder.get(), name, wait);
  if (lock_fd == 0) return Answer::fail("Another Glimmet is still writing " + path);
  if (lock_fd < 0) return Answer::fail(os_error_text(-lock_fd));
  Fd lock(lock_fd);

  auto now = digest_of(folder.get(), name);
  if (auto* error = std::get_if<int>(&now)) return Answer::fail(os_error_text(-*error));
  const std::string& digest = std::get<std::string>(now);
  if (digest != (was.is_null() ? std::string() : was.get_ref<const std::string&>())) return Answer::of(false);
  std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(contents.data()), contents.size());
  if (auto error = write_atomically_at(folder.get(), name, bytes)) return Answer::fail(*error);
  return Answer::of(true);
}

}  // namespace glimmet
