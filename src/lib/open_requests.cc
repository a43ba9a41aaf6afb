#include "lib/open_requests.h"

#include <glib.h>

#include <system_error>
#include <utility>

namespace glimmet {

void OpenRequests::append(const std::vector<std::string>& paths) {
  std::lock_guard guard(lock_);
  paths_.insert(paths_.end(), paths.begin(), paths.end());
}

std::vector<std::string> OpenRequests::take() {
  std::lock_guard guard(lock_);
  return std::exchange(paths_, {});
}

std::optional<std::string> accept_open_path(const std::filesystem::path& cwd, const std::string& argument) {
  if (argument.empty()) return std::nullopt;
  std::filesystem::path joined = cwd / argument;
  std::error_code error;
  if (!std::filesystem::is_regular_file(joined, error) || error) return std::nullopt;
  auto canonical = std::filesystem::canonical(joined, error);
  if (error) return std::nullopt;
  const std::string& bytes = canonical.native();
  if (g_utf8_validate(bytes.data(), static_cast<gssize>(bytes.size()), nullptr)) return bytes;
  gchar* text = g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size()));
  std::string valid(text);
  g_free(text);
  return valid;
}

void queue_open_paths(OpenRequests& requests, const std::vector<std::string>& args,
                      const std::filesystem::path& cwd, const OpenRequestHooks& hooks) {
  std::vector<std::string> accepted;
  for (size_t i = 1; i < args.size(); ++i) {
    auto path = accept_open_path(cwd, args[i]);
    if (!path) continue;
    if (hooks.allow_file) hooks.allow_file(*path);
    accepted.push_back(std::move(*path));
  }
  if (accepted.empty()) return;
  requests.append(accepted);
  // After the lock is released, so that the take the event prompts finds these paths.
  if (hooks.notify) hooks.notify();
}

}  // namespace glimmet
