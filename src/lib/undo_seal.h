// The seal on the records a replacement and its undo keep in a searched folder's backups.
//
// A folder can arrive with a `.glimmet-backups` of its own (an archive, a clone, a download), so a
// record found there is outside input like any other file in it. The host seals every record it
// writes with a keyed hash (HMAC-SHA-256) under a secret of this user's that only the host reads:
// 32 random bytes in the host's trusted state folder, outside the page-writable data folder and
// outside any folder the page may open. The hash covers the record's own path, so a record sealed
// in one folder is not one in another. A record whose seal does not hold was not written by this
// program, for this user, on this machine, and is never offered for an undo.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace glimmet {

// The secret in `state_folder` ("undo-key"), made there (with the folder, mode 0700; the file
// 0600) on first use; read once and kept for the program's life per folder. Nothing when it can
// be neither read nor made.
std::optional<std::string> undo_key(const std::filesystem::path& state_folder);

// The record's text: `record` (an object without "seal") with its seal for the record at `path`
// (the resolved absolute path it is written to).
std::string seal_undo_record(std::string_view key, const std::string& path, nlohmann::json record);

// The record of `text`, found at `path`, without its seal, when the seal holds; nothing otherwise.
std::optional<nlohmann::json> open_undo_record(std::string_view key, const std::string& path, std::string_view text);

}  // namespace glimmet
