// A file's bytes read whole from an open descriptor within a bound, and the version that names
// them: what the folder commands compare a file with before they write over it.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace glimmet {

// The most bytes a file being compared, or a copy being put back, may have.
inline constexpr std::uint64_t kCompareLimit = 256 * 1024 * 1024;

// A file's bytes read whole from an open descriptor, with what `fstat` said of it.
struct Read {
  std::string bytes;
  struct stat info {};
  int error = 0;        // an error number, or 0
  bool too_large = false;
};

// Reads the regular file `fd` up to `limit` bytes; a file that is longer (also one that grows
// while it is read) is `too_large`. Anything but a regular file is refused without a read.
Read read_bounded(int fd, std::uint64_t limit);

// Opens with `flags` (a read's) the file that the O_PATH descriptor `path_fd` holds, and closes
// `path_fd`. Its type decides before any open: a device (whose driver an open would run), a FIFO
// or a socket is refused with -EINVAL; a regular file, or a folder for its caller's own answer, is
// opened again through the descriptor, so it is the very file whose type was seen. Answers the
// descriptor, or minus the error number.
int open_if_regular(int path_fd, int flags);

// `open_if_regular` of `name` in the folder `dir`, the last component never followed if a link.
int open_regular_at(int dir, const char* name, int flags);

// "Couldn’t " + what + " " + path + ": " + why; for EINVAL, that it isn't a regular file.
std::string failure_text(std::string_view what, const std::string& path, int error);

// The version of a file's bytes: the size, "-", and a 128-bit hash in hexadecimal.
std::string content_version(std::string_view bytes);

}  // namespace glimmet
