// Replacing a whole file atomically: the file on disk is always either the old content or the
// new one, never a mixture.
//
// A private temporary file is made in the target's own folder, written, flushed, given the
// target's mode and owner, and renamed over the target in one step; the folder is flushed
// afterwards (best effort). The functions here check nothing about whether the path may be
// written: the file commands do that first, on the resolved path.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace glimmet {

using uint128 = unsigned __int128;

// The text of an error of the operating system: its message, " (os error ", the code and ")".
std::string os_error_text(int error_number);

// The temporary name for `target_name` and `number`: "." + name + "." + the number in lower-case
// hexadecimal + ".glimmet-tmp". When that would pass the 255-byte limit of a file name, the
// target's name is cut (at a UTF-8 character boundary) so that the whole name fits.
std::string temporary_name(std::string_view target_name, uint128 number);

// True for a name `temporary_name` makes: "." + a name + "." + lower-case hexadecimal digits +
// ".glimmet-tmp".
bool is_temporary_name(std::string_view name);

// The real-time clock in nanoseconds since the epoch, as a file's times are kept: a start's time
// for `clear_stale_temporaries`.
std::int64_t file_clock_now();

// Removes from the folder at `folder` (its own entries only, never through a link) the regular
// files with a temporary name last changed before `started` (nanoseconds since the epoch): what
// writes cut short in an earlier run left there, as the end of the program while a write went on
// leaves its temporary file. Answers how many went; a folder that isn't there has none.
std::size_t clear_stale_temporaries(const std::filesystem::path& folder, std::int64_t started);

struct AtomicWriteOptions {
  // The seed of the temporary names; by default the time in nanoseconds XOR the process id.
  std::optional<uint128> seed;
  // Called with the temporary file's name right after it is created in the target's folder
  // (tests look at it there).
  std::function<void(const std::string& temporary_name)> on_created;
  // For a copy of a file: when no regular file has the target's name yet, the new file takes the
  // mode and owner of the file this describes instead of a new file's mode.
  const struct stat* like = nullptr;
};

// Writes `bytes` to the file `file_name` of the open folder `folder` atomically; every step (the
// temporary file, the look at the old file, the rename) is taken relative to that descriptor, and
// no link is followed in that folder.
//
// Answers nothing on success, else the failure's text: "no free name for a temporary file" when
// 16 candidate names were all taken, "Permission denied (os error 13)" when the target exists and
// is read-only (it is refused, not replaced), otherwise the operating system's error text. After a
// failure the target is untouched and the temporary file has been removed. A target that is a
// symbolic link is replaced by a regular file: callers name the file a link leads to, to write
// through it.
std::optional<std::string> write_atomically_at(int folder, std::string_view file_name,
                                               std::span<const std::uint8_t> bytes,
                                               const AtomicWriteOptions& options = {});

// Why a write of `file_name` in the open folder `folder` would be refused before anything is
// written: the target is read-only, as `write_atomically_at` judges it, or the folder can't take
// the temporary file. Answers nothing when it would not be.
std::optional<std::string> refusal_at(int folder, std::string_view file_name);

// Writes what `fill` writes to the descriptor it is given (the private temporary file, open for
// writing) instead of bytes held in memory, for content too large to hold: the same steps and
// answers as `write_atomically_at`. When `fill` answers a failure's text, the temporary file is
// removed, the target is untouched, and that text is the answer.
using Filler = std::function<std::optional<std::string>(int fd)>;
std::optional<std::string> write_atomically_from(int folder, std::string_view file_name, const Filler& fill,
                                                 const AtomicWriteOptions& options = {});

// The two halves of `write_atomically_at`, for many files written with one wait for the disk.
// `stage_atomic_write` makes the private temporary file in `folder`, writes `bytes`, starts the
// disk writing them, gives the file the target's mode and owner (when there is no regular file by
// that name, a new file's mode, or those of `like`), closes it and answers its name, or the failure's text as
// `write_atomically_at` answers it (a read-only target is refused here). `flush_staged` waits
// until the temporary file is on the disk; `commit_staged` then renames it over `file_name` (with
// `no_replace`, only when nothing has that name yet: the rename fails with EEXIST otherwise).
// After a failure of either, and whenever the caller gives up, `abandon_staged` removes it. The
// folder's own entries are on the disk only after `flush_folder`.
struct Staged {
  std::string temporary;
  std::optional<std::string> error;
};
Staged stage_atomic_write(int folder, std::string_view file_name, std::span<const std::uint8_t> bytes,
                          const AtomicWriteOptions& options = {});
std::optional<std::string> flush_staged(int folder, const std::string& temporary);
std::optional<std::string> commit_staged(int folder, const std::string& temporary, std::string_view file_name,
                                         bool no_replace = false);
void abandon_staged(int folder, const std::string& temporary);
// Flushes the entries of the open folder `folder` (best effort: it may be held as O_PATH, so it is
// opened again).
void flush_folder(int folder);

// The same for the folder at `folder` (opened by that path, for the host's own files).
std::optional<std::string> write_atomically(const std::filesystem::path& folder,
                                            std::string_view file_name,
                                            std::span<const std::uint8_t> bytes,
                                            const AtomicWriteOptions& options = {});

}  // namespace glimmet
