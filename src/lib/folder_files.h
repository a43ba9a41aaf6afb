// Many files of a searched folder at once: the commands behind the Files tab's reading, its
// replacement with backups, and the undo of a replacement.
//
// `fs_read_files` reads a batch of files in one call and answers their bytes raw, each with its
// version (its size and a 128-bit hash of its bytes). `fs_replace_files` writes new contents over
// a batch of files, each only while it still holds the version the page read and showed: the file
// is read again under the descriptor of the file the write replaces, compared, and checked once
// more right before the rename (same file, size, and change times), so an edit saved meanwhile is
// never overwritten; such a file is answered as changed and left alone. Each file is written
// atomically, after a copy of its bytes (when asked for) is on the disk under its final name in the
// backup folder; the batch waits for the disk once per step, not once per file. `fs_restore_files`
// puts copies back the same way and removes each copy once its file holds it again, then the
// backup folders left empty. `fs_clear_leftovers` removes what a replacement stopped half way
// left behind in an earlier run: temporary files in the backup folder and beside the files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>

#include "lib/dispatcher.h"
#include "lib/fs_scope.h"

namespace glimmet {

// The most files one call reads, replaces or restores.
inline constexpr std::size_t kFolderFilesPerCall = 1024;
// The most folders one call holds open at once (the files' and their copies'); a file past that
// is refused.
inline constexpr std::size_t kFoldersPerCall = 512;
// A read call stops reading once its answer holds this many bytes; the files after that are
// answered {later: true}, to be asked for again.
inline constexpr std::size_t kFolderReadBytesPerCall = 64 * 1024 * 1024;
// The folder, directly inside a searched folder, that holds a replacement's backups and its undo
// records. Listings never enter it.
inline constexpr std::string_view kBackupsFolderName = ".glimmet-backups";

// For tests: called with a file's path after its new content is written to the temporary file and
// before the file is checked once more and replaced.
using BeforeReplace = std::function<void(const std::string& path)>;

// Replacing, undoing and clearing leftovers run in one folder (`root` of a replacement; the folder
// that holds `backups` of the others): every path they are given must lie below it, and is reached
// from it without following any symbolic link (a path through one is refused with a sentence that
// says so), so that nothing outside the folder is ever read, written or removed.

// `paths` a list of absolute paths. Answers raw bytes: a 4-byte little-endian length, then that
// many bytes of JSON (one entry per path, in order: {length, version, utf8} for a file read,
// {tooLarge: true} for a file over `limit` bytes, {later: true} past the call's byte bound, or
// {error} with the sentence for the user), then the bytes of the files read, one after another.
Answer fs_read_files(const FsScope& scope, const Json& paths, std::uint64_t limit);

// The call's raw body: a 4-byte little-endian length, that many bytes of JSON {files: [{path,
// version, length, head?, tail?, backup?}], root, check?}, then each file's new bytes (`length` of them)
// in order. The new bytes replace what lies between the first `head` and the last `tail` bytes of
// the file read (after a byte-order mark; both 0 by default): only what changed need be sent.
// With `check`, nothing is written and each file answers {same: true}, {changed: true} (a file
// that cannot be read is changed) or {refused} with the sentence its write would fail with (a
// read-only file, a folder that can't take the new file). Otherwise each file answers {written: true, version} (the
// version of what is now on disk), {changed: true} (not the version the page read: untouched, no
// copy kept), or {error}; after an error the later files are not touched and have no entry. A
// file whose bytes began with the UTF-8 byte-order mark keeps it unless the new bytes bring their
// own. `backup`, when given, is the absolute path of the copy to make, as a new file.
// With `record` {path, kept, names} (path: a name ending in ".json" directly in the folder's
// ".glimmet-backups") (kept: the entries written for earlier batches; names: the
// record's name of each file, in order), the record at `path` is written, sealed (lib/undo_seal.h),
// before any file of the batch is replaced: {format: "glimmet-undo", version: 1, replaced: true,
// files: kept and, for each file staged, {path: its name, version: what it gets, original: the
// version read}, seal}. A
// record that can't be written stops the batch before anything staged is replaced. With `check`,
// a file's `original`, when given, answers {same: true} as its version would.
Answer fs_replace_files(const FsScope& scope, const Call& call, const BeforeReplace& hook = {});

// {files: [{path, version, backup}], backups}: each file that still holds `version` gets the bytes
// of the copy at `backup` back and the copy is removed; then every folder from a removed copy's
// folder up to `backups` (a backup folder: ".glimmet-backups" or one below it) is removed while
// it is empty. Each file answers as `fs_replace_files` answers. A file that holds its `original`
// (when given) instead, never reached by a replacement cut short, answers {written: true,
// version: original} at once, and its copy goes if there is one.
// With `record` (the absolute path, directly in `backups`, of an undo's record: the run's folder
// + ".json"), that record is removed too once the run's folder has gone, or at once with `forget`.
Answer fs_restore_files(const FsScope& scope, const Json& args, const BeforeReplace& hook = {});

// {backups, paths?}: removes the temporary files of atomic writes ("." + name + "." + hexadecimal
// + ".glimmet-tmp") last changed before `started` (nanoseconds since the epoch) from the folder `backups` and every folder below
// it (links are not followed), the folders there left empty, `backups` itself when empty, and
// those of `paths` (absolute paths of such temporary files beside the searched files). Answers
// {removed: count}.
Answer fs_clear_leftovers(const FsScope& scope, const Json& args, std::int64_t started);

// {record, files: [{path, version, original?}], replaced?}: writes the sealed record of an undo at
// `record` (a name ending in ".json" directly in a folder's ".glimmet-backups"), as a replacement
// writes its own. Answers null, or the failure.
Answer fs_keep_undo_record(const FsScope& scope, const Json& args);

// The record at `record` as {files, replaced} when its seal shows that this program wrote it for
// this user on this machine; otherwise the failure ("… wasn’t written by Glimmet for this user on
// this computer" for a record that isn't sealed so).
Answer fs_read_undo_record(const FsScope& scope, const std::string& record);

// Registers these commands and the walk of a whole tree (`fs_read_tree`, lib/folder_listing.h).
// `scope` must outlive the dispatcher.
void register_folder_file_commands(Dispatcher& dispatcher, const FsScope& scope);

}  // namespace glimmet
