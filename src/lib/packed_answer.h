// Packing a large raw answer for its way to the page.
//
// WebKitGTK hands a custom scheme's answer to the page 8 KB at a time, each piece a turn of the
// main loop and a message to the web process, so a batch of files' bytes takes far longer to
// cross than to read. Packed in the zlib format (RFC 1950, served as application/zlib), text
// crosses in a third to a fifth of the pieces; the page unpacks it as it arrives, and the format's
// checksum makes a damaged or cut-short answer an error rather than wrong bytes.
#pragma once

#include <cstddef>
#include <cstdint>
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

// The header with which a page says that it takes large raw answers as a memory file to map (its
// value "fd"): the page's web process then has the extension that receives the descriptor.
inline constexpr const char* kBytesRoadHeader = "x-glimmet-bytes";

// Readies an ok raw answer for its way to the page, on the worker thread that made it. When the
// call came with `kBytesRoadHeader` and the answer has at least `kPackFromBytes` bytes, they move
// into a sealed memory file (`memory_file`) that crosses whole as one descriptor; otherwise the
// answer is packed where that pays.
void ready_raw_answer(const Call& call, Answer& answer);

// True when the call came with `kBytesRoadHeader`: its large raw answer may be a memory file.
bool takes_memory_file(const Call& call);

// A sealed memory file holding `bytes` (no write, no resize): its descriptor, or minus the error
// number.
int sealed_memory_file(std::string_view bytes);

// A sealed memory file holding the open file `file` from its start to its end, copied by the
// kernel: its descriptor, or minus the error number (-EFBIG once it passes `limit` bytes; -EINVAL
// for a file system the kernel can't copy from this way, which the caller then reads itself).
int sealed_memory_file_of(int file, std::uint64_t limit);

}  // namespace glimmet
