#include "lib/file_access.h"

#include <cerrno>
#include <utility>

#include "lib/atomic_write.h"
#include "lib/utf8_text.h"

namespace glimmet {

namespace fs = std::filesystem;

std::string refusal_text(const std::string& path, std::string_view verb) {
  return "Glimmet isn’t allowed to " + std::string(verb) + " " + path;
}

Answer os_failure(std::string_view what, const std::string& path, int error_number) {
  return Answer::fail("Couldn’t " + std::string(what) + " " + lossy_utf8(path) + ": " +
                      os_error_text(error_number));
}

// The failure for a descriptor that could not be had (`fd` is minus the error number): a path
// that now leads out of its grant is refused as if the check had refused it.
Answer open_failure(int fd, std::string_view what, const std::string& path, std::string_view verb) {
  if (fd == -EXDEV) return Answer::fail(refusal_text(path, verb));
  return os_failure(what, path, -fd);
}

// The path rule, then the scope's check, on one resolution that the command then uses: the
// reach, or the refusal.
std::variant<Reach, Answer> reach_for(const FsScope& scope, const std::string& path,
                                      std::string_view verb, LastLink last) {
  if (!passes_path_rule(path)) return Answer::fail(refusal_text(path, verb));
  Reach reach = scope.reach(fs::path(path), last);
  if (!reach.allowed()) return Answer::fail(refusal_text(path, verb));
  return reach;
}

// Opens what `path` names (after `reach_for`) with `flags`; the descriptor or the failure.
std::variant<Fd, Answer> open_for(const FsScope& scope, const std::string& path, std::string_view verb,
                                  std::string_view what, int flags) {
  auto reached = reach_for(scope, path, verb);
  if (auto* failure = std::get_if<Answer>(&reached)) return std::move(*failure);
  int fd = std::get<Reach>(reached).open(flags);
  if (fd < 0) return open_failure(fd, what, path, verb);
  return Fd(fd);
}

}  // namespace glimmet
