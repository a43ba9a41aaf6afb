#include "lib/engine_scheme.h"

#include <fstream>
#include <system_error>

namespace glimmet {

std::string_view engine_content_type(std::string_view path) {
  auto dot = path.rfind('.');
  std::string_view extension = dot == std::string_view::npos ? path : path.substr(dot + 1);
  if (extension == "wasm") return "application/wasm";
  if (extension == "json") return "application/json";
  if (extension == "js" || extension == "mjs") return "text/javascript";
  if (extension == "zip") return "application/zip";
  return "application/octet-stream";
}

SchemeResponse serve_engine_file(const std::filesystem::path& resource_dir, std::string_view request_path) {
  SchemeResponse response;
  response.headers.emplace_back("Access-Control-Allow-Origin", "*");

  auto end = request_path.find_first_of("?#");
  std::string_view path = request_path.substr(0, end);
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  if (path.empty() || resource_dir.empty()) return response;

  std::filesystem::path relative;
  for (size_t start = 0;;) {
    size_t slash = path.find('/', start);
    std::string_view segment = path.substr(start, slash == std::string_view::npos ? slash : slash - start);
    if (segment.empty() || segment == "." || segment == ".." ||
        segment.find_first_of(std::string_view("\\\0", 2)) != std::string_view::npos) {
      return response;
    }
    relative /= std::string(segment);
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }

  // The resolved file must still lie inside the resolved folder: links may not lead out.
  std::error_code error;
  auto folder = std::filesystem::canonical(resource_dir / "engines", error);
  if (error) return response;
  auto file = std::filesystem::canonical(folder / relative, error);
  if (error) return response;
  auto inside = std::mismatch(folder.begin(), folder.end(), file.begin(), file.end());
  if (inside.first != folder.end() || inside.second == file.end()) return response;
  if (!std::filesystem::is_regular_file(file, error) || error) return response;
  auto size = std::filesystem::file_size(file, error);
  if (error || size > kEngineFileCap) return response;

  std::ifstream in(file, std::ios::binary);
  if (!in) return response;
  std::vector<std::uint8_t> body(static_cast<size_t>(size));
  in.read(reinterpret_cast<char*>(body.data()), static_cast<std::streamsize>(body.size()));
  if (in.gcount() != static_cast<std::streamsize>(body.size())) return response;

  response.status = 200;
  response.headers.emplace_back("Content-Type", std::string(engine_content_type(path)));
  response.body = std::move(body);
  return response;
}

}  // namespace glimmet
