// Memory snapshots of the hosted engines' runtimes. Pyodide spends seconds starting Python's
// runtime; a copy of its memory taken after the first start restores it in a fraction of that.
// The host keeps one snapshot per pack version in a folder of the application-data folder and
// hands it back only when it belongs to the pack being served and is whole.
//
// A snapshot of the pack `P` lives in the file "P-<digest>.snapshot", where the digest is the
// pack's own (`pack_digest`), so each version of a pack has a file of its own. The file holds:
// the magic "GLMSNAP2"; the pack's digest (32 bytes); the length of the page's version text
// (4 bytes, little-endian) and the text; the length of the kept bytes (8 bytes, little-endian);
// their BLAKE2b-256 checksum (32 bytes); then the kept bytes: the snapshot in the zlib format
// (RFC 1950). The page names the pack and its version text; the folder and the file's name are
// the host's.
//
// A snapshot is packed once, when it is written, and crosses to the page as it is kept: the web
// view takes a scheme's answer 8 KB at a time, so the restore waits less for a snapshot that
// crosses in fewer pieces, and the page unpacks it as it arrives. The zlib format's own checksum
// makes a body damaged on its way an error on the page.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lib/dispatcher.h"

namespace glimmet {

using PackDigest = std::array<std::uint8_t, 32>;

// Where snapshots come from and go: `packs` is the folder `engines` the packs are served from,
// `folder` the folder the snapshot files are kept in (made on the first write).
struct SnapshotPlace {
  std::filesystem::path packs;
  std::filesystem::path folder;
};

// The largest snapshot kept; a bigger one is refused rather than written or read.
inline constexpr std::uint64_t kSnapshotCap = 512ull << 20;

// True for a pack's name as the page may give it: 1 to 32 characters of a-z and 0-9.
bool valid_pack_name(std::string_view pack);

// The digest of the pack folder: BLAKE2b-256 over each regular file's path relative to the folder,
// its size and its bytes, in the order of those paths (links are not followed). Nothing when the
// folder is missing, holds no file, or a file cannot be read.
std::optional<PackDigest> pack_digest(const std::filesystem::path& pack_folder);

// The kept snapshot of `pack` (a valid name) for the pack as it is now and the page's `version`,
// in the zlib format. Nothing when none is kept, when the kept one was made for another version text, when it is
// damaged (wrong magic, cut short, longer than its header says, a checksum that does not match),
// or when the pack itself is missing. A damaged file is removed.
std::optional<std::vector<std::uint8_t>> read_engine_snapshot(const SnapshotPlace& place, std::string_view pack,
                                                              std::string_view version);

// Keeps `bytes` as the snapshot of `pack` (a valid name) as it is now, for `version`, written
// atomically, and removes the pack's snapshots of other versions. Answers nothing on success, else
// a sentence: the pack is missing, the snapshot is empty or over the cap, or the write failed.
std::optional<std::string> write_engine_snapshot(const SnapshotPlace& place, std::string_view pack,
                                                 std::string_view version, std::span<const std::uint8_t> bytes);

// Removes what writes of snapshots cut short in an earlier run left in `place.folder`: their
// temporary files (see `temporary_name`), 1 to 4 MB each, last changed before `started`
// (nanoseconds since the epoch). Answers how many went.
std::size_t clear_snapshot_leftovers(const SnapshotPlace& place, std::int64_t started);

// Adds `engine_snapshot` (arguments `pack` and `version`; answers the snapshot's bytes, packed in
// the zlib format (application/zlib), or null when there is none to use) and `keep_engine_snapshot` (the same arguments and the snapshot as
// the call's raw body; answers null), both run in the background; and clears the leftovers of an
// earlier run (`clear_snapshot_leftovers`) on a thread of its own.
void register_engine_snapshot_commands(Dispatcher& dispatcher, SnapshotPlace place);

}  // namespace glimmet
