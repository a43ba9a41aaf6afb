// The folder a replacement, an undo or a clearing runs in, and the string fields of the arguments
// that name its paths.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "lib/beneath.h"
#include "lib/dispatcher.h"
#include "lib/file_access.h"
#include "lib/fs_scope.h"
#include "lib/utf8_text.h"
#include "lib/versioned_read.h"

namespace glimmet {

// The folder a replacement, an undo or a clearing runs in, held open from its check on. Every path
// of the run must lie below it and is reached from it without following any symbolic link,
// whatever the page or a record found in the folder names: a link inside the folder (one to a
// place above it, say) is refused, never followed, so that nothing outside the folder is read,
// written or removed. The folder itself is reached as the scope allows.
class RunFolder {
 public:
  static std::variant<RunFolder, Answer> open(const FsScope& scope, const std::string& root) {
    if (!passes_path_rule(root)) return Answer::fail(refusal_text(root, "write"));
    auto opened = open_for(scope, root, "write", "open", O_PATH | O_DIRECTORY);
    if (auto* failure = std::get_if<Answer>(&opened)) return std::move(*failure);
    RunFolder run;
    run.scope_ = &scope;
    run.root_ = std::string(root);
    while (run.root_.size() > 1 && run.root_.back() == '/') run.root_.pop_back();
    run.fd_ = std::make_shared<Fd>(std::get<Fd>(opened).release());
    run.resolved_ = descriptor_path(run.fd_->get());
    if (run.resolved_.empty()) return Answer::fail(refusal_text(root, "write"));
    return run;
  }

  // The part of `path` below the folder ("/"-joined), or nothing when it doesn't lie below it, or
  // lies where the scope refuses (the host's own state).
  std::optional<std::string> below(const std::string& path) const {
    if (!passes_path_rule(path) || path.size() <= root_.size() + 1 || !path.starts_with(root_) ||
        path[root_.size()] != '/') {
      return std::nullopt;
    }
    std::string relative = path.substr(root_.size() + 1);
    while (!relative.empty() && relative.back() == '/') relative.pop_back();
    if (relative.empty() || !scope_->allows(std::filesystem::path(resolved_) / relative)) return std::nullopt;
    return relative;
  }

  // Opens `path` with `flags`, `what` naming the act in a failure's sentence. A read opens only a
  // regular file (see `open_if_regular`).
  std::variant<Fd, Answer> open(const std::string& path, std::string_view what, int flags) const {
    auto relative = below(path);
    if (!relative) return Answer::fail(refusal_text(path, "write"));
    bool reading = (flags & O_ACCMODE) == O_RDONLY && !(flags & (O_PATH | O_CREAT));
    int fd = reading ? open_if_regular(open_beneath_without_links(fd_->get(), *relative, O_PATH), flags)
                     : open_beneath_without_links(fd_->get(), *relative, flags);
    if (fd < 0) return failure(fd, what, path);
    return Fd(fd);
  }

  // The folder that holds `path` (made with the folders above it when `make`), and in `name` the
  // path's last component.
  std::variant<Fd, Answer> holder(const std::string& path, std::string_view what, bool make, std::string& name) const {
    auto relative = below(path);
    if (!relative) return Answer::fail(refusal_text(path, "write"));
    std::size_t slash = relative->rfind('/');
    name = slash == std::string::npos ? *relative : relative->substr(slash + 1);
    std::string parent = slash == std::string::npos ? "" : relative->substr(0, slash);
    int fd = open_beneath_without_links(fd_->get(), parent, O_PATH | O_DIRECTORY, 0, make && !parent.empty());
    if (fd < 0) return failure(fd, make ? "make the folder for" : what, path);
    return Fd(fd);
  }

  // Removes what `path` names (a link itself, not what it leads to; `flags` as unlinkat takes
  // them) when `accept`, given the folder that holds it and its name there, agrees.
  bool remove(const std::string& path, int flags,
              const std::function<bool(int folder, const std::string& name)>& accept = {}) const {
    std::string name;
    auto held = holder(path, "remove", false, name);
    if (std::holds_alternative<Answer>(held)) return false;
    int folder = std::get<Fd>(held).get();
    return (!accept || accept(folder, name)) && ::unlinkat(folder, name.c_str(), flags) == 0;
  }

  // Removes the folder `path` when it is empty, and each folder above it while that is empty, up
  // to `top` (included).
  void remove_empty_up_to(std::filesystem::path path, const std::filesystem::path& top) const {
    while (path_within(path, top) && remove(path.native(), AT_REMOVEDIR) && path != top) path = path.parent_path();
  }

  // The folder's path as the kernel gives it, links above it resolved.
  const std::string& resolved() const { return resolved_; }
  const std::string& root() const { return root_; }

 private:
  static Answer failure(int fd, std::string_view what, const std::string& path) {
    if (fd == -ELOOP) {
      return Answer::fail("Couldn’t " + std::string(what) + " " + lossy_utf8(path) +
                          ": the way to it goes through a symbolic link, which Glimmet never follows there");
    }
    return open_failure(fd, what, path, "write");
  }

  const FsScope* scope_ = nullptr;
  std::string root_;
  std::string resolved_;
  std::shared_ptr<Fd> fd_;
};

// The string at `key` of the object `item`, or nothing when it has none.
inline std::optional<std::string> string_field(const Json& item, const char* key) {
  if (!item.is_object()) return std::nullopt;
  auto found = item.find(key);
  if (found == item.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

}  // namespace glimmet
