// The `engine` scheme: serves the files of the folder `engines` in the program's resource folder
// (the hosted engines' packs) and nothing else. No listing, no writing, no state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace glimmet {

struct SchemeResponse {
  int status = 404;
  // In order; every answer carries Access-Control-Allow-Origin first.
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<std::uint8_t> body;
};

// The largest file the scheme serves; anything bigger is answered 404 rather than read.
inline constexpr std::uintmax_t kEngineFileCap = 256u << 20;

// The content type by the text after the last "." of `path` (compared case-sensitively):
// wasm, json, js/mjs, zip; anything else is "application/octet-stream".
std::string_view engine_content_type(std::string_view path);

// Answers one request for `request_path` (the address's path; a query is ignored) from
// `resource_dir`/engines: 200 with the file's bytes, or 404 with an empty body and
// "Cache-Control: no-store" (so that a pack put in place later is found) for an empty path,
// an empty, ".", ".." or backslash segment, a file that is missing, unreadable, not regular,
// bigger than the cap or (through links) outside the folder, and for an empty `resource_dir`.
SchemeResponse serve_engine_file(const std::filesystem::path& resource_dir, std::string_view request_path);

}  // namespace glimmet
