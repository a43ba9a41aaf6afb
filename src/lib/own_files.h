// The host's reads of its own files (the record of granted folders, the undo key, the engines'
// snapshots, the library's digest, an engine pack's files, what an installed program wrote for it)
// through the one guarded door the page's reads already use (`open_if_regular`, `read_bounded`):
// the file's type is seen on an O_PATH descriptor before any open, so that a FIFO, a device or a
// socket is never opened (an open would wait on a FIFO, or run a device's driver); it is then
// opened without waiting (O_NONBLOCK), checked again with `fstat` once open, and read within a
// bound. A file that fails is the caller's to ignore: the program starts all the same, and says so
// in one line on standard error (`note_ignored`).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "lib/beneath.h"
#include "lib/versioned_read.h"

namespace glimmet {

// Whether a link at the path's last component is followed to what it leads to (a program's file
// found on the system) or refused as no regular file (the host's own files, which it never makes
// as links).
enum class OwnLinks { refuse, follow };

// Opens the regular file at `path` for reading through the guarded door. Answers the descriptor,
// or minus the error number: ENOENT when there is none, EINVAL when it is no regular file (a FIFO,
// a device, a socket, a link when `links` refuses one), EISDIR for a folder.
int open_own_file(const std::filesystem::path& path, OwnLinks links = OwnLinks::refuse);

// Reads the regular file at `path` whole, up to `limit` bytes (see `read_bounded`), opened by
// `open_own_file`: `error` is ENOENT, EINVAL, EISDIR or the system's error number when it can't be
// read, and `too_large` is set for a file over the limit (or that grows past it as it is read).
Read read_own_file(const std::filesystem::path& path, std::uint64_t limit, OwnLinks links = OwnLinks::refuse);

// Whether a read ended without the file's bytes (an error, or over its limit).
inline bool failed(const Read& read) { return read.error != 0 || read.too_large; }

// The one sentence said of an own file that is ignored: "Glimmet ignored " + what + " " + path +
// ": " + why + ".", where why is that it isn't a regular file, that it is over `limit` bytes (for
// `too_large`), or the system's words.
std::string ignored_text(std::string_view what, const std::filesystem::path& path, const Read& read, std::uint64_t limit);

// Writes `ignored_text` to standard error as one line, after "glimmet: ". A missing file is no
// failure and is not written.
void note_ignored(std::string_view what, const std::filesystem::path& path, const Read& read, std::uint64_t limit);

}  // namespace glimmet
