#include "lib/engine_scheme.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "lib/beneath.h"
#include "lib/versioned_read.h"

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
  // A refusal is never kept by the web view: a pack put in place after a first try that found
  // nothing must be found by the next try, in this worker or a new one, not answered 404 again.
  response.headers.emplace_back("Cache-Control", "no-store");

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

  // The resolved file must still lie inside the resolved folder: links may not lead out. The
  // file is then opened on that one resolution, beneath the folder held open, so a link changed
  // after the check cannot lead the read out of it either.
  std::error_code error;
  auto folder = std::filesystem::canonical(resource_dir / "engines", error);
  if (error) return response;
  auto file = std::filesystem::canonical(folder / relative, error);
  if (error) return response;
  auto inside = std::mismatch(folder.begin(), folder.end(), file.begin(), file.end());
  if (inside.first != folder.end() || inside.second == file.end()) return response;
  int folder_fd = open_without_links(folder.native(), O_PATH | O_DIRECTORY);
  if (folder_fd < 0) return response;
  Fd held(folder_fd);
  // Its type is seen before any open (see `open_if_regular`): a FIFO there would hold this thread
  // in the open, and a device's driver would run.
  Fd in(open_if_regular(open_beneath(held.get(), file.lexically_relative(folder).native(), O_PATH),
                        O_RDONLY | O_NONBLOCK | O_NOCTTY));
  if (!in) return response;
  struct stat info {};
  if (::fstat(in.get(), &info) != 0 || !S_ISREG(info.st_mode)) return response;
  auto size = static_cast<std::uintmax_t>(info.st_size);
  if (size > kEngineFileCap) return response;

  std::vector<std::uint8_t> body(static_cast<size_t>(size));
  size_t done = 0;
  while (done < body.size()) {
    ssize_t n = ::read(in.get(), body.data() + done, body.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return response;  // an error, or a file that shrank meanwhile
    done += static_cast<size_t>(n);
  }

  response.status = 200;
  response.headers.pop_back();
  response.headers.emplace_back("Content-Type", std::string(engine_content_type(path)));
  response.body = std::move(body);
  return response;
}

}  // namespace glimmet
