#include "lib/atomic_write.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>

namespace glimmet {
namespace {

constexpr std::size_t kNameMax = 255;
constexpr std::string_view kSuffix = ".glimmet-tmp";
constexpr int kCandidates = 16;
constexpr uint128 kStep = 0x9E3779B9;

std::string hex(uint128 number) {
  if (number == 0) return "0";
  std::string digits;
  while (number != 0) {
    digits.insert(digits.begin(), "0123456789abcdef"[static_cast<unsigned>(number & 0xF)]);
    number >>= 4;
  }
  return digits;
}

uint128 default_seed() {
  auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
  uint128 seed = nanos > 0 ? static_cast<uint128>(nanos) : 0;
  return seed ^ static_cast<uint128>(getpid());
}

// The mode a new file gets: 0666 less the process's umask, read without changing it (umask(2)
// can only be read by setting it, which would race with other threads creating files).
mode_t default_file_mode() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) {
      try {
        return 0666 & ~static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
      } catch (...) {
        break;
      }
    }
  }
  return 0644;
}

bool write_all(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Opens a new private temporary file for `file_name` in `folder`: its descriptor and name, or
// the failure's text.
struct Temporary {
  int fd = -1;
  std::string name;
  std::optional<std::string> error;
};

Temporary open_temporary(int folder, std::string_view file_name, const AtomicWriteOptions& options) {
  uint128 seed = options.seed ? *options.seed : default_seed();
  Temporary made;
  for (int n = 0; n < kCandidates && made.fd < 0; ++n) {
    made.name = temporary_name(file_name, seed + static_cast<uint128>(n) * kStep);
    // Private until it gets the target's mode: nobody else may read the new content early.
    made.fd = ::openat(folder, made.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (made.fd < 0 && errno != EEXIST) {
      made.error = os_error_text(errno);
      return made;
    }
  }
  if (made.fd < 0) made.error = "no free name for a temporary file";
  else if (options.on_created) options.on_created(made.name);
  return made;
}

// What the old file passes on: whether a regular file is there, and its mode and owner; a
// read-only one is refused (EACCES) rather than silently replaced by the rename (which only needs
// the folder to be writable). No write bit at all counts as read-only even for root. The old file
// itself is judged, not what a link there leads to: a link or anything else is simply replaced.
struct OldFile {
  bool regular = false;
  struct stat info {};
  int refusal = 0;
};

OldFile look_at_old(int folder, const std::string& target) {
  OldFile old;
  old.regular = ::fstatat(folder, target.c_str(), &old.info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.info.st_mode);
  if (old.regular) {
    bool no_write_bits = (old.info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    if (no_write_bits || ::faccessat(folder, target.c_str(), W_OK, 0) != 0) old.refusal = EACCES;
  }
  return old;
}

}  // namespace

std::optional<std::string> refusal_at(int folder, std::string_view file_name) {
  std::string target(file_name);
  if (look_at_old(folder, target).refusal != 0) return os_error_text(EACCES);
  // The temporary file is made, and renamed, in the folder.
  if (::faccessat(folder, ".", W_OK | X_OK, AT_EACCESS) != 0) return os_error_text(errno);
  return std::nullopt;
}

namespace {

// Gives the temporary file the old file's owner and mode, or a new file's mode; what it already
// has is left alone, so that a batch of writes changes no more on the disk than it must.
int take_over_mode(int fd, const OldFile& old) {
  struct stat now {};
  bool known = ::fstat(fd, &now) == 0;
  if (old.regular && !(known && now.st_uid == old.info.st_uid && now.st_gid == old.info.st_gid)) {
    // Keeping another user's ownership needs privileges we usually lack; the group may still
    // be kept. Either way the content is ours to write, so a refusal here is not a failure.
    // (Owner before mode: a change of owner clears the set-id bits.)
    if (::fchown(fd, old.info.st_uid, old.info.st_gid) != 0) (void)::fchown(fd, -1, old.info.st_gid);
    known = ::fstat(fd, &now) == 0;
  }
  mode_t mode = old.regular ? (old.info.st_mode & 07777) : default_file_mode();
  if (known && (now.st_mode & 07777) == mode) return 0;
  return ::fchmod(fd, mode) == 0 ? 0 : errno;
}

}  // namespace

void flush_folder(int folder) {
  int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

Staged stage_atomic_write(int folder, std::string_view file_name, std::span<const std::uint8_t> bytes,
                          const AtomicWriteOptions& options) {
  Temporary temp = open_temporary(folder, file_name, options);
  if (temp.error) return Staged{"", temp.error};
  auto fail = [&](int error_number) {
    ::close(temp.fd);
    ::unlinkat(folder, temp.name.c_str(), 0);
    return Staged{"", os_error_text(error_number)};
  };
  OldFile old = look_at_old(folder, std::string(file_name));
  if (old.refusal != 0) return fail(old.refusal);
  if (!old.regular && options.like) {
    old.regular = true;
    old.info = *options.like;
  }
  if (!write_all(temp.fd, bytes)) return fail(errno);
  // Started now, waited for in `flush_staged`: a batch's files go to the disk together.
  (void)::sync_file_range(temp.fd, 0, 0, SYNC_FILE_RANGE_WRITE);
  if (int error = take_over_mode(temp.fd, old)) return fail(error);
  if (::close(temp.fd) != 0) {
    int error = errno;
    ::unlinkat(folder, temp.name.c_str(), 0);
    return Staged{"", os_error_text(error)};
  }
  return Staged{temp.name, std::nullopt};
}

std::optional<std::string> flush_staged(int folder, const std::string& temporary) {
  int fd = ::openat(folder, temporary.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return os_error_text(errno);
  int error = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  if (error != 0) return os_error_text(error);
  return std::nullopt;
}

std::optional<std::string> commit_staged(int folder, const std::string& temporary, std::string_view file_name,
                                         bool no_replace) {
  std::string target(file_name);
  int renamed = no_replace ? ::renameat2(folder, temporary.c_str(), folder, target.c_str(), RENAME_NOREPLACE)
                           : ::renameat(folder, temporary.c_str(), folder, target.c_str());
  if (renamed != 0) return os_error_text(errno);
  return std::nullopt;
}

void abandon_staged(int folder, const std::string& temporary) { ::unlinkat(folder, temporary.c_str(), 0); }

std::string os_error_text(int error_number) {
  return std::string(std::strerror(error_number)) + " (os error " + std::to_string(error_number) +
         ")";
}

std::string temporary_name(std::string_view target_name, uint128 number) {
  std::string digits = hex(number);
  std::size_t fixed = 2 + digits.size() + kSuffix.size();
  std::string_view name = target_name;
  if (fixed + name.size() > kNameMax) {
    std::size_t keep = kNameMax - fixed;
    // Never cut inside a UTF-8 sequence: back up over continuation bytes.
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
    name = name.substr(0, keep);
  }
  std::string result;
  result.reserve(fixed + name.size());
  result.append(".").append(name).append(".").append(digits).append(kSuffix);
  return result;
}

std::int64_t file_clock_now() {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

bool is_temporary_name(std::string_view name) {
  if (!name.starts_with('.') || !name.ends_with(kSuffix)) return false;
  name.remove_suffix(kSuffix.size());
  std::size_t dot = name.rfind('.');
  // At least one character of the name between the leading dot and the one before the digits.
  if (dot == std::string_view::npos || dot < 2 || dot + 1 == name.size()) return false;
  return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(dot) + 1, name.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::size_t clear_stale_temporaries(const std::filesystem::path& folder, std::int64_t started) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return 0;
  DIR* listing = ::fdopendir(fd);
  if (!listing) {
    ::close(fd);
    return 0;
  }
  std::vector<std::string> stale;
  while (struct dirent* entry = ::readdir(listing)) {
    if (!is_temporary_name(entry->d_name)) continue;
    struct stat info {};
    if (::fstatat(::dirfd(listing), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) continue;
    std::int64_t changed = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
    if (changed < started) stale.emplace_back(entry->d_name);
  }
  std::size_t removed = 0;
  for (const std::string& name : stale) removed += ::unlinkat(::dirfd(listing), name.c_str(), 0) == 0 ? 1 : 0;
  ::closedir(listing);
  return removed;
}

std::optional<std::string> write_atomically_at(int folder, std::string_view file_name,
                                               std::span<const std::uint8_t> bytes,
                                               const AtomicWriteOptions& options) {
  return write_atomically_from(
      folder, file_name,
      [bytes](int fd) -> std::optional<std::string> {
        if (!write_all(fd, bytes)) return os_error_text(errno);
        return std::nullopt;
      },
      options);
}

std::optional<std::string> write_atomically_from(int folder, std::string_view file_name, const Filler& fill,
                                                 const AtomicWriteOptions& options) {
  std::string target(file_name);
  Temporary temp = open_temporary(folder, file_name, options);
  if (temp.error) return temp.error;
  int fd = temp.fd;

  auto fail_with = [&](std::string text) -> std::optional<std::string> {
    if (fd >= 0) ::close(fd);
    ::unlinkat(folder, temp.name.c_str(), 0);
    return text;
  };
  auto fail = [&](int error_number) { return fail_with(os_error_text(error_number)); };

  OldFile old = look_at_old(folder, target);
  if (old.refusal != 0) return fail(old.refusal);

  if (auto failure = fill(fd)) return fail_with(std::move(*failure));
  if (::fsync(fd) != 0) return fail(errno);
  if (int error = take_over_mode(fd, old)) return fail(error);

  int closing = ::close(fd);
  fd = -1;
  if (closing != 0) return fail(errno);
  if (::renameat(folder, temp.name.c_str(), folder, target.c_str()) != 0) return fail(errno);

  flush_folder(folder);
  return std::nullopt;
}

std::optional<std::string> write_atomically(const std::filesystem::path& folder,
                                            std::string_view file_name,
                                            std::span<const std::uint8_t> bytes,
                                            const AtomicWriteOptions& options) {
  int fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return os_error_text(errno);
  auto answer = write_atomically_at(fd, file_name, bytes, options);
  ::close(fd);
  return answer;
}

}  // namespace glimmet
