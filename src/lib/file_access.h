// The checked way from a path the page sends to what it names, shared by every file command: the
// path rule on the text as sent, then the scope on its resolved form, then an open beneath the
// grant's folder held since that check (never by the path's text again); and the sentences the
// user reads when any of it fails.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "lib/beneath.h"
#include "lib/dispatcher.h"
#include "lib/fs_scope.h"

namespace glimmet {

// "Glimmet isn’t allowed to " + verb + " " + path.
std::string refusal_text(const std::string& path, std::string_view verb);
// "Couldn’t " + what + " " + path + ": " + the system's error text.
Answer os_failure(std::string_view what, const std::string& path, int error_number);
// The failure for a descriptor that could not be had (`fd` is minus the error number): a path
// that now leads out of its grant is refused as if the check had refused it.
Answer open_failure(int fd, std::string_view what, const std::string& path, std::string_view verb);
// The path rule, then the scope's check, on one resolution that the command then uses: the
// reach, or the refusal.
std::variant<Reach, Answer> reach_for(const FsScope& scope, const std::string& path,
                                      std::string_view verb, LastLink last = LastLink::follow);
// Opens what `path` names (after `reach_for`) with `flags`; the descriptor or the failure.
std::variant<Fd, Answer> open_for(const FsScope& scope, const std::string& path, std::string_view verb,
                                  std::string_view what, int flags);

}  // namespace glimmet
