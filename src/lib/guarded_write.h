// Replacing a text file only when it still holds what the caller last read: a compare-and-swap on
// the disk, for a file that two programs of one user may both rewrite (the pattern library, which
// each session reads, adds to and writes back whole).
//
// The compare and the replacement happen under an exclusive lock on a lock file beside the target
// ("." + its name + ".lock", left in place: removing it would let a writer that waits on the old
// one and a newcomer on a new one both go ahead), so no other such write can land between them.
// A caller that is told the file changed reads it again, makes its change anew and retries.
#pragma once

#include <chrono>
#include <string>

#include "lib/dispatcher.h"
#include "lib/fs_scope.h"

namespace glimmet {

// How long a write waits for another's lock before it gives up.
inline constexpr std::chrono::milliseconds kGuardedWriteWait{20000};

// Writes `contents` to `path` atomically, as `write_text_file_atomically` does and with its
// checks and sentences, when the file is still the one `was` names: the lower-case hexadecimal
// SHA-256 of its bytes, or null for no file at all. Answers true when written, false (writing
// nothing) when the file is no longer that, or one sentence: "The file’s expected digest isn’t
// valid" for a `was` of another form, "Another Glimmet is still writing " + path when the lock
// stays taken for `wait`, and the system's text for a lock file or a read that fails.
Answer write_text_file_if_unchanged(const FsScope& scope, const std::string& path, const std::string& contents,
                                    const Json& was, std::chrono::milliseconds wait = kGuardedWriteWait);

// The lower-case hexadecimal SHA-256 of `bytes`.
std::string sha256_hex(std::string_view bytes);

}  // namespace glimmet
