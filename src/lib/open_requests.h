// Files handed to the program from outside: named on its own command line, or on the command line
// of a second start that the single instance forwarded here. Each becomes the canonical path of an
// existing regular file, kept in one locked list until the page takes them.
#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace glimmet {

// The host's one managed state: a locked list of paths not yet taken by the page.
class OpenRequests {
 public:
  void append(const std::vector<std::string>& paths);
  // Moves the whole list out (in the order appended) and leaves it empty.
  std::vector<std::string> take();

 private:
  std::mutex lock_;
  std::vector<std::string> paths_;
};

// `argument` joined to `cwd` (an absolute argument replaces it), when that names an existing
// regular file (links followed): its canonical path as text, invalid UTF-8 replaced by U+FFFD.
// Nothing for folders, missing paths, unreadable entries and empty arguments.
std::optional<std::string> accept_open_path(const std::filesystem::path& cwd, const std::string& argument);

struct OpenRequestHooks {
  // Grants one accepted file in the file-system scope; a failure there is ignored.
  std::function<void(const std::string& path)> allow_file;
  // Tells the page that paths are waiting (the event "open-requests").
  std::function<void()> notify;
};

// Queues the files among `args` after the first (the program's own path), in order, then notifies
// once; when none is accepted nothing is queued and nobody is notified. Serves both the program's
// own start and a forwarded second start.
void queue_open_paths(OpenRequests& requests, const std::vector<std::string>& args,
                      const std::filesystem::path& cwd, const OpenRequestHooks& hooks);

}  // namespace glimmet
