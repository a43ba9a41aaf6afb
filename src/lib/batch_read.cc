// Reading a batch of a searched folder's files in one call, their bytes raw, each with its version.
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "lib/file_access.h"
#include "lib/folder_files.h"
#include "lib/utf8_text.h"
#include "lib/versioned_read.h"

namespace glimmet {
namespace {

// Opens the file `path` names for reading; anything that is not a regular file is refused by its
// type, before any open (see `open_if_regular`).
std::variant<Fd, Answer> open_to_read(const FsScope& scope, const std::string& path) {
  auto reached = reach_for(scope, path, "read");
  if (auto* failure = std::get_if<Answer>(&reached)) return std::move(*failure);
  int fd = open_if_regular(std::get<Reach>(reached).open(O_PATH), O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (fd == -EINVAL) return Answer::fail(failure_text("read", path, EINVAL));
  if (fd < 0) return open_failure(fd, "read", path, "read");
  return Fd(fd);
}

Json error_entry(std::string text) { return Json{{"error", std::move(text)}}; }

void put_length(std::string& out, std::uint32_t n) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
}

}  // namespace

Answer fs_read_files(const FsScope& scope, const Json& paths, std::uint64_t limit) {
  if (!paths.is_array() || paths.size() > kFolderFilesPerCall) return Answer::fail("No list of paths given");
  for (const Json& item : paths) {
    if (!item.is_string()) return Answer::fail("No list of paths given");
  }
  Json::array_t entries;
  std::vector<std::string> contents;
  std::size_t total = 0;
  for (const Json& item : paths) {
    const std::string& path = item.get_ref<const std::string&>();
    if (total >= kFolderReadBytesPerCall) {
      entries.push_back(Json{{"later", true}});
      continue;
    }
    auto opened = open_to_read(scope, path);
    if (auto* failure = std::get_if<Answer>(&opened)) {
      entries.push_back(error_entry(failure->error));
      continue;
    }
    Read read = read_bounded(std::get<Fd>(opened).get(), std::min<std::uint64_t>(limit, kFolderReadBytesPerCall));
    if (read.error != 0) {
      entries.push_back(error_entry(failure_text("read", path, read.error)));
    } else if (read.too_large && limit > kFolderReadBytesPerCall) {
      entries.push_back(error_entry(failure_text("read", path, EFBIG)));
    } else if (read.too_large) {
      entries.push_back(Json{{"tooLarge", true}});
    } else {
      total += read.bytes.size();
      // The text's length goes with its bytes, so that the page can weigh a file it has not decoded.
      auto units = utf16_length(read.bytes);
      Json entry{{"length", read.bytes.size()}, {"version", content_version(read.bytes)}, {"utf8", units.has_value()}};
      if (units) entry["units"] = *units;
      entries.push_back(std::move(entry));
      contents.push_back(std::move(read.bytes));
    }
  }
  std::string header = Json(std::move(entries)).dump(-1, ' ', false, Json::error_handler_t::replace);
  std::string out;
  out.reserve(4 + header.size() + total);
  put_length(out, static_cast<std::uint32_t>(header.size()));
  out += header;
  for (const std::string& bytes : contents) out += bytes;
  return Answer::bytes(std::move(out));
}

}  // namespace glimmet
