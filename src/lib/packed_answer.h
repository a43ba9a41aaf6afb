// Packing a large raw answer for its way to the page.
//
// WebKitGTK hands a custom scheme's answer to the page 8 KB at a time, each piece a turn of the
// main loop and a message to the web process, so a batch of files' bytes takes far longer to
// cross than to read. Packed in the zlib format (RFC 1950, served as application/zlib), text
// crosses in a third to a fifth of the pieces; the page unpacks it as it arrives, and the format's
// checksum makes a damaged or cut-short answer an error rather than wrong bytes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "lib/dispatcher.h"

namespace glimmet {

// Answers smaller than this cross in a few pieces: packing them saves nothing worth the time.
inline constexpr std::size_t kPackFromBytes = 64 * 1024;

// `bytes` in the zlib format at a fast level, or nothing when that is not at least an eighth
// smaller (bytes already packed, or random).
std::optional<std::string> zlib_packed(std::string_view bytes);

// `bytes` in the zlib format at `level` (libdeflate's, 1 to 12), whatever their size; empty only
// when no compressor could be made.
std::string zlib_packed_at(std::string_view bytes, int level);

// Packs the body of an ok raw answer of at least `kPackFromBytes` bytes in place when that pays,
// and marks it `packed`; any other answer is left as it is. Call on the worker thread that made it.
void pack_raw_answer(Answer& answer);

}  // namespace glimmet
