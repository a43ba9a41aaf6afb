// The host's file commands for the page.
//
// Two commands replace whole files atomically (`write_text_file_atomically` with JSON text,
// `write_file_atomically` with a raw body of bytes), `remember_access` confirms that a picked file
// or folder is in the file-system scope, and `show_in_finder` shows a file or folder in the file
// manager. Beside them, the page's access to the file system (WebKitGTK gives the page none):
// reading a file's bytes or text, its metadata, listing a folder, making folders, writing a new
// file, and the application-data folder. Every path is checked twice before the disk is touched:
// the path rule on the text as sent, then the scope on its resolved form; the command then opens,
// lists, makes or replaces beneath the grant's folder held open since that check, never by the
// path's text again, so a link changed meanwhile cannot lead it out of the scope (a path that now
// leads out is refused as the check would have refused it). Each failure is one sentence for the
// user.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "lib/dispatcher.h"
#include "lib/fs_scope.h"

namespace glimmet {

// Shows `path` in the file manager without waiting for it; answers nothing once it has started,
// else the failure's text.
using FileManagerLauncher = std::function<std::optional<std::string>(const std::string& path)>;

// The system's way: org.freedesktop.FileManager1's ShowItems over the session bus when a file
// manager offers it, else the desktop's default application for the folder that holds the path,
// started by GIO from an argument array (never through a shell).
std::optional<std::string> show_in_file_manager(const std::string& path);

// Registers the file commands (those of a searched folder's many files are registered on their
// own, by `register_folder_file_commands`, and the dialogs by `register_dialog_commands`); `show`
// shows a path in the file manager for `show_in_finder`. `scope` must outlive the dispatcher.
void register_file_commands(Dispatcher& dispatcher, const FsScope& scope,
                            FileManagerLauncher show = show_in_file_manager);

// --- The commands themselves, for tests and for the registration above. ---

Answer write_text_file_atomically(const FsScope& scope, const std::string& path,
                                  const std::string& contents);
// The body's bytes, with the argument `path` percent-encoded (UTF-8, visible ASCII only).
Answer write_file_atomically(const FsScope& scope, const Call& call);
Answer remember_access(const FsScope& scope, const std::string& path);
Answer show_in_finder(const FsScope& scope, const std::string& path,
                      const FileManagerLauncher& launch);

// null when nothing is at `path`; else {isFile, isDirectory, isSymlink, size}, the link itself
// judged without following it and the kind and size of what it leads to.
Answer fs_metadata(const FsScope& scope, const std::string& path);
// The most bytes a read takes from one file, whatever larger limit it is given.
inline constexpr std::uint64_t kReadLimit = std::uint64_t{256} << 20;

// The reads open without waiting and read regular files only: anything else (a FIFO, a device, a
// socket) is refused with "<path> isn’t a file", a folder with the system's text. A file over
// `limit` bytes (at most kReadLimit) is not read: "<path> is <size>; files up to <limit> can be
// opened."; one that grows past it while it is read stops the read with "<path> grew past <limit>
// while it was read; …", so no read holds more than the limit in memory.
// The file's bytes as they are: a raw answer. With `into_memory_file`, one of `kPackFromBytes` or
// more comes as a sealed memory file (`Answer::memory_file`) that the kernel filled.
Answer fs_read_file(const FsScope& scope, const std::string& path, std::uint64_t limit = kReadLimit,
                    bool into_memory_file = false);
// The file's text: UTF-8 with a leading byte-order mark dropped and U+FFFD for bytes that are
// not UTF-8.
Answer fs_read_text_file(const FsScope& scope, const std::string& path, std::uint64_t limit = kReadLimit);
// The most paths one `fs_read_text_files` call reads.
inline constexpr std::size_t kTextFilesPerCall = 256;
// Many files read as `fs_read_text_file` reads each, in one call: per path {text}, {tooLarge: true}
// for a file over `limit` bytes when opened or grown past it while read, or {error} with the
// sentence the single read gives.
Answer fs_read_text_files(const FsScope& scope, const Json& paths, std::uint64_t limit);
// Makes the folder with its parents; nothing happens when it exists.
Answer fs_mkdir(const FsScope& scope, const std::string& path);
// Writes the body's bytes as a new file at the argument `path`; fails when anything is there.
Answer fs_write_new_file(const FsScope& scope, const Call& call);

}  // namespace glimmet
