// The sealed record of a replacement or an undo under way, kept in the searched folder's
// ".glimmet-backups" so that one cut short can be finished after a restart: written and read here,
// sealed by lib/undo_seal.h.
#pragma once

#include <optional>
#include <string>

#include "lib/dispatcher.h"
#include "lib/fs_scope.h"
#include "lib/run_folder.h"

namespace glimmet {

// Writes `record` (its "format" and "version" set here) sealed at `path`, a name ending in ".json"
// directly in the run's folder's ".glimmet-backups"; answers the failure's text, if any.
std::optional<std::string> write_undo_record(const FsScope& scope, const RunFolder& run, const std::string& path,
                                             Json record);

}  // namespace glimmet
