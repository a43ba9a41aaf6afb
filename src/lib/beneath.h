// Opening paths beneath a folder that is already open, so that what was checked is what is used.
//
// A path is resolved once, against a folder held as a descriptor: symbolic links are followed
// only while they stay beneath that folder, and a link that leads out of it (an absolute link, or
// ".." above it) fails with EXDEV instead of being followed. Linux's openat2 with RESOLVE_BENEATH
// and RESOLVE_NO_MAGICLINKS does this in the kernel; where the kernel lacks openat2 the same rules
// are applied by a walk of one component at a time that never lets the kernel follow a link.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace glimmet {

// An owned file descriptor: closed when it goes out of scope. Holds -1 when empty.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd();

  int get() const { return fd_; }
  int release();
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Opens `relative` beneath the open folder `dir` (an empty path, or one of "." only, opens `dir`
// itself again) with the `open` flags and mode given; O_CLOEXEC is always added. Answers the
// descriptor, or minus the error number: EXDEV when the path or a link in it leads out of `dir`,
// ELOOP after 40 links. `relative` must not start with "/".
int open_beneath(int dir, std::string_view relative, int flags, mode_t mode = 0);

// Opens the absolute `path` following no symbolic link in any of its components (ELOOP when one
// is a link). With `make_folders`, missing components are made as folders (mode 0777 less the
// umask) on the way, each opened without following links. Answers the descriptor or minus the
// error number.
int open_without_links(const std::string& path, int flags, bool make_folders = false);

// Opens `relative` beneath the open folder `dir` following no symbolic link in any of its
// components (ELOOP when one is a link, EXDEV for ".." above `dir`); with `make_folders`, the
// missing folders on the way are made (mode 0777 less the umask), each opened without following
// links. Answers the descriptor or minus the error number.
int open_beneath_without_links(int dir, std::string_view relative, int flags, mode_t mode = 0,
                               bool make_folders = false);

// Makes every folder of `relative` that is missing beneath `dir` (as "mkdir -p" would) and answers
// the last one opened as a folder, or minus the error number. Links in the existing part are
// followed only while they stay beneath `dir`. The whole path is resolved before anything is
// made, so a request that would fail part way makes nothing: EXDEV for a link or ".." that leads
// out, ENOTDIR for something other than a folder on the way, ENAMETOOLONG for a name over 255
// bytes or a resolved path beneath `dir` longer than `longest` bytes.
int make_folders_beneath(int dir, std::string_view relative, std::size_t longest = std::string_view::npos);

// The path the kernel gives for an open descriptor (from /proc/self/fd), or "" when it has none
// (the kernel gives none of PATH_MAX bytes or more).
std::string descriptor_path(int fd);

// Whether openat2 is used (the default, where the kernel has it) or the walk; answers the earlier
// setting. For tests, which run the same cases both ways.
bool use_openat2(bool use);

}  // namespace glimmet
