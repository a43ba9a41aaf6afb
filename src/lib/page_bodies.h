// Request bodies that the page's web process hands over as memory files.
//
// A large body sent with a request through the page scheme is copied several times on its way
// (into the request, into WebKit's message to this process, out of its stream): a 49 MB project
// took over a second to cross. The web process's extension instead writes the bytes into a sealed
// memory file and sends its descriptor to the view in one message; the host keeps it here under a
// ticket, which the page then names in the command's request. The command still comes through the
// scheme, whose handler makes every check; the ticket only says where its body is.
//
// Main thread only, apart from `read_body_file`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace glimmet {

class PageBodies {
 public:
  // At most this many memory files are kept; keeping one more closes the oldest.
  static constexpr std::size_t kMaxKept = 8;

  PageBodies() = default;
  PageBodies(const PageBodies&) = delete;
  PageBodies& operator=(const PageBodies&) = delete;
  ~PageBodies();

  // Takes ownership of `fd` and answers the ticket that names it, never 0.
  std::uint64_t keep(int fd);

  // The bytes of the memory file `ticket` names, which is then closed and forgotten; nullopt when
  // no file is kept under it (unknown, already taken, or dropped as the oldest) or it can't be read.
  std::optional<std::vector<std::uint8_t>> take(std::uint64_t ticket);

  // The memory file `ticket` names, forgotten here and owned by the caller, who reads it (with
  // `read_body_file`, off the main thread for a large one) and closes it; -1 when no file is kept
  // under it.
  int release(std::uint64_t ticket);

 private:
  std::uint64_t last_ = 0;
  std::deque<std::pair<std::uint64_t, int>> kept_;
};

// The whole of the memory file `fd`, from its start whatever its offset; nullopt when it can't be
// read. Any thread.
std::optional<std::vector<std::uint8_t>> read_body_file(int fd);

// Whether `fd` is a memory file sealed against any change: shrinking, growing, writing, and adding
// or removing seals. A descriptor of any other kind carries no seals and is refused.
bool is_sealed_body(int fd);

// The ticket in a header's text: decimal digits alone, not 0; nullopt otherwise.
std::optional<std::uint64_t> parse_body_ticket(const std::string& text);

}  // namespace glimmet
