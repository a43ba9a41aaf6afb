// Finding a program installed on the computer by its name, as the host's runners of installed
// programs (Emacs, Java) do.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace glimmet {

// True for a regular file (links followed) that this process may execute.
bool is_executable_file(const std::string& path);

// The first absolute folder of `path` (a PATH value) holding an executable regular file `name`,
// joined with it. An empty or relative entry means the current folder, which is never trusted.
std::optional<std::string> find_in_path(const std::string& path, std::string_view name);

}  // namespace glimmet
