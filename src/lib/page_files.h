// The page's files, embedded in the executable Brotli-compressed when the program is built.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace glimmet {

struct PageFile {
  std::string_view path;          // from the page's root, beginning with "/": "/index.html"
  const std::uint8_t* compressed;  // Brotli stream
  std::size_t compressed_size;
  std::size_t size;               // bytes once decompressed
  std::string_view content_type;  // by extension, chosen when the program is built
};

struct EmbeddedPage {
  const PageFile* files = nullptr;  // sorted by path
  std::size_t count = 0;
  // One 'sha256-…' source per embedded script file, separated by spaces, computed at build time.
  std::string_view script_hashes;
};

// The page embedded in this executable. Defined by the source the build generates from the page's
// files (tools/embed-page.mjs); only the program itself links it.
const EmbeddedPage& embedded_page();

// The file's bytes, or nothing when the stream is damaged or its size differs from the recorded one.
std::optional<std::vector<std::uint8_t>> decompress(const PageFile& file);

}  // namespace glimmet
