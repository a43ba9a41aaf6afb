#include "lib/file_commands.h"
#include "lib/guarded_write.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <variant>
#include <vector>

#include "lib/atomic_write.h"
#include "lib/file_access.h"
#include "lib/folder_listing.h"
#include "lib/packed_answer.h"
#include "lib/utf8_text.h"
#include "lib/versioned_read.h"

namespace glimmet {
namespace {

namespace fs = std::filesystem;

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The last component of a path as sent, trailing separators ignored; empty for the root alone.
std::string_view without_trailing_slashes(std::string_view path) {
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  return path;
}

// The checks both write commands share once the path is allowed, then the write itself: the
// temporary file and the rename happen in the folder held since the check, to the resolved
// target, so that a link inside the grant has the file it leads to replaced.
Answer write_allowed(const Reach& reach, const std::string& path, std::span<const std::uint8_t> bytes) {
  std::string_view trimmed = without_trailing_slashes(path);
  if (trimmed.empty()) return Answer::fail("The file has no folder");
  std::size_t slash = trimmed.rfind('/');
  if (trimmed.substr(slash + 1).empty()) return Answer::fail("The path names no file");
  const fs::path& target = reach.resolved();
  if (!target.has_parent_path() || target == target.root_path()) {
    return Answer::fail("The file has no folder");
  }
  std::string name;
  int folder = reach.open_folder(name);
  if (folder == -EXDEV) return Answer::fail(refusal_text(path, "write"));
  // Like every other failure of these two commands, the system's own text alone.
  if (folder < 0) return Answer::fail(os_error_text(-folder));
  Fd held(folder);
  if (auto error = write_atomically_at(held.get(), name, bytes)) return Answer::fail(*error);
  return Answer::of();
}

// The page's way of writing a size: bytes, then KB and MB with one decimal.
std::string size_text(std::uint64_t bytes) {
  char text[64];
  if (bytes < 1024) {
    std::snprintf(text, sizeof text, "%llu B", static_cast<unsigned long long>(bytes));
  } else if (bytes < 1024 * 1024) {
    std::snprintf(text, sizeof text, "%.1f KB", static_cast<double>(bytes) / 1024);
  } else {
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / (1024 * 1024));
  }
  return text;
}

// A file read whole, or why it was not.
struct WholeFile {
  enum class End { whole, failed, not_a_file, too_large, grew_too_large } end = End::whole;
  int error = 0;           // failed: the error number
  std::uint64_t size = 0;  // too_large: the size the file had when it was opened
  std::string bytes;       // whole: the file's bytes, unless they are in `memory_file`
  // whole, when read into a memory file: its descriptor, owned by whoever takes it.
  int memory_file = -1;

  static WholeFile unread(End end, int error = 0, std::uint64_t size = 0) {
    WholeFile file;
    file.end = end;
    file.error = error;
    file.size = size;
    return file;
  }
};

// Reads the open file `fd` whole, at most `limit` bytes: a file larger than that when opened is
// not read, and the read stops as soon as a file that grows meanwhile passes it. With
// `into_memory_file`, a file of `kPackFromBytes` or more goes into a sealed memory file instead of
// `bytes`, where the kernel can copy it there.
WholeFile read_whole(const FsScope& scope, int fd, std::uint64_t limit, bool into_memory_file = false) {
  WholeFile file;
  struct stat info {};
  if (::fstat(fd, &info) != 0) return WholeFile::unread(WholeFile::End::failed, errno);
  if (S_ISDIR(info.st_mode)) return WholeFile::unread(WholeFile::End::failed, EISDIR);
  if (!S_ISREG(info.st_mode)) return WholeFile::unread(WholeFile::End::not_a_file);
  // Opened without waiting, for a FIFO's sake; a regular file is read as usual.
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0 && (flags & O_NONBLOCK)) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  std::uint64_t size = static_cast<std::uint64_t>(info.st_size);
  if (size > limit) return WholeFile::unread(WholeFile::End::too_large, 0, size);
  scope.before_read(fd);
  if (into_memory_file && size >= kPackFromBytes) {
    int memory = sealed_memory_file_of(fd, limit);
    if (memory == -EFBIG) return WholeFile::unread(WholeFile::End::grew_too_large);
    if (memory >= 0) {
      file.memory_file = memory;
      return file;
    }
  }
  // One byte more than the size, so that a file read whole meets its end in the first read.
  std::string& out = file.bytes;
  out.resize(static_cast<std::size_t>(size) + 1);
  std::size_t done = 0;
  for (;;) {
    if (done == out.size()) {
      if (done > limit) return WholeFile::unread(WholeFile::End::grew_too_large);
      out.resize(static_cast<std::size_t>(std::min<std::uint64_t>(limit + 1, done + std::max<std::size_t>(done, 1 << 16))));
    }
    ssize_t n = ::read(fd, out.data() + done, out.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return WholeFile::unread(WholeFile::End::failed, errno);
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  if (done > limit) return WholeFile::unread(WholeFile::End::grew_too_large);
  out.resize(done);
  return file;
}

// Opens what `path` names for reading and reads it whole (see `read_whole`); the refusal when the
// scope refuses it. Only a regular file (or a folder, for its own sentence) is opened: what else
// it is, a device or a FIFO, is seen before any open (see `open_if_regular`).
std::variant<WholeFile, Answer> read_file_for(const FsScope& scope, const std::string& path, std::uint64_t limit,
                                              bool into_memory_file = false) {
  auto reached = reach_for(scope, path, "read");
  if (auto* failure = std::get_if<Answer>(&reached)) return std::move(*failure);
  int fd = open_if_regular(std::get<Reach>(reached).open(O_PATH), O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (fd == -EINVAL) return WholeFile::unread(WholeFile::End::not_a_file);
  if (fd < 0) return open_failure(fd, "read", path, "read");
  Fd held(fd);
  return read_whole(scope, held.get(), std::min(limit, kReadLimit), into_memory_file);
}

// The sentence for a file that was not read whole.
std::string unread_text(const WholeFile& file, const std::string& path, std::uint64_t limit) {
  std::string shown = lossy_utf8(path);
  std::string most = size_text(std::min(limit, kReadLimit));
  std::string allowed = "files up to " + most + " can be opened.";
  switch (file.end) {
    case WholeFile::End::not_a_file:
      return shown + " isn’t a file";
    case WholeFile::End::too_large:
      return shown + " is " + size_text(file.size) + "; " + allowed;
    case WholeFile::End::grew_too_large:
      return shown + " grew past " + most + " while it was read; " + allowed;
    default:
      return os_failure("read", path, file.error).error;
  }
}

// The file's text: a leading byte-order mark dropped, U+FFFD for bytes that are not UTF-8.
std::string text_of(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  return lossy_utf8(bytes);
}

// One file read whole by a single read, or the sentence.
std::variant<WholeFile, Answer> read_one(const FsScope& scope, const std::string& path, std::uint64_t limit,
                                         bool into_memory_file = false) {
  auto read = read_file_for(scope, path, limit, into_memory_file);
  if (auto* failure = std::get_if<Answer>(&read)) return std::move(*failure);
  WholeFile& file = std::get<WholeFile>(read);
  if (file.end != WholeFile::End::whole) return Answer::fail(unread_text(file, path, limit));
  return read;
}

}  // namespace

Answer write_text_file_atomically(const FsScope& scope, const std::string& path,
                                  const std::string& contents) {
  if (!passes_path_rule(path)) return Answer::fail("Glimmet won’t write to " + path);
  // The scope always holds the application-data folder, so files there need no grant of their
  // own; a link there that leads elsewhere is judged where it leads.
  auto reached = reach_for(scope, path, "write");
  if (auto* refused = std::get_if<Answer>(&reached)) return std::move(*refused);
  return write_allowed(std::get<Reach>(reached), path, bytes_of(contents));
}

Answer write_file_atomically(const FsScope& scope, const Call& call) {
  if (!call.raw) return Answer::fail("The file's bytes didn't come as bytes");
  auto found = call.args.find("path");
  if (found == call.args.end() || !found->is_string()) return Answer::fail("No path given");
  const std::string& encoded = found->get_ref<const std::string&>();
  for (char c : encoded) {
    if (!((c >= 32 && c <= 126) || c == '\t')) return Answer::fail("No path given");
  }
  std::optional<std::string> path = percent_decode(encoded);
  if (!path) return Answer::fail("The path isn't valid");
  auto reached = reach_for(scope, *path, "write");
  if (auto* refused = std::get_if<Answer>(&reached)) return std::move(*refused);
  return write_allowed(std::get<Reach>(reached), *path, call.body);
}

Answer remember_access(const FsScope& scope, const std::string& path) {
  if (!passes_path_rule(path) || !scope.allows(fs::path(path))) {
    return Answer::fail("Glimmet can’t remember " + path);
  }
  return Answer::of();
}

Answer show_in_finder(const FsScope& scope, const std::string& path,
                      const FileManagerLauncher& launch) {
  if (!passes_path_rule(path) || !scope.allows(fs::path(path))) {
    return Answer::fail("Glimmet won’t show " + path);
  }
  if (auto error = launch(path)) return Answer::fail("Can’t start the file manager: " + *error);
  return Answer::of();
}

Answer fs_metadata(const FsScope& scope, const std::string& path) {
  // The last component itself, judged in the folder held since the check.
  auto reached = reach_for(scope, path, "read", LastLink::keep);
  if (auto* refused = std::get_if<Answer>(&reached)) return std::move(*refused);
  std::string name;
  int folder = std::get<Reach>(reached).open_folder(name);
  struct stat link {};
  if (folder >= 0) {
    Fd held(folder);
    if (::fstatat(held.get(), name.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0) folder = -errno;
  }
  if (folder == -ENOENT || folder == -ENOTDIR) return Answer::of();
  if (folder < 0) return open_failure(folder, "read", path, "read");

  // A link is judged by what it leads to as well, which must lie in the scope too.
  bool symlink = S_ISLNK(link.st_mode);
  struct stat target = link;
  if (symlink) {
    auto followed = reach_for(scope, path, "read");
    if (auto* refused = std::get_if<Answer>(&followed)) return std::move(*refused);
    int fd = std::get<Reach>(followed).open(O_PATH);
    if (fd >= 0) {
      Fd held(fd);
      if (::fstat(held.get(), &target) != 0) target = link;
    } else if (fd != -ENOENT && fd != -ENOTDIR && fd != -ELOOP) {
      return open_failure(fd, "read", path, "read");
    }
  }
  bool is_file = S_ISREG(target.st_mode), is_dir = S_ISDIR(target.st_mode);
  return Answer::of(Json{{"isFile", is_file},
                         {"isDirectory", is_dir},
                         {"isSymlink", symlink},
                         {"size", static_cast<std::uint64_t>(is_file ? target.st_size : 0)}});
}

Answer fs_read_file(const FsScope& scope, const std::string& path, std::uint64_t limit, bool into_memory_file) {
  auto read = read_one(scope, path, limit, into_memory_file);
  if (auto* failure = std::get_if<Answer>(&read)) return std::move(*failure);
  WholeFile& file = std::get<WholeFile>(read);
  if (file.memory_file < 0) return Answer::bytes(std::move(file.bytes));
  Answer answer = Answer::bytes({});
  answer.body.reset();
  answer.memory_file = std::shared_ptr<const int>(new int(file.memory_file), [](const int* held) {
    ::close(*held);
    delete held;
  });
  return answer;
}

Answer fs_read_text_file(const FsScope& scope, const std::string& path, std::uint64_t limit) {
  auto read = read_one(scope, path, limit);
  if (auto* failure = std::get_if<Answer>(&read)) return std::move(*failure);
  return Answer::of(text_of(std::get<WholeFile>(read).bytes));
}

Answer fs_read_text_files(const FsScope& scope, const Json& paths, std::uint64_t limit) {
  if (!paths.is_array() || paths.size() > kTextFilesPerCall) return Answer::fail("No list of paths given");
  Json::array_t texts;
  texts.reserve(paths.size());
  for (const Json& item : paths) {
    if (!item.is_string()) return Answer::fail("No list of paths given");
    const std::string& path = item.get_ref<const std::string&>();
    // Each file exactly as fs_read_text_file reads it, after the same scope check.
    auto read = read_file_for(scope, path, limit);
    if (auto* failure = std::get_if<Answer>(&read)) {
      texts.push_back(Json{{"error", failure->error}});
      continue;
    }
    const WholeFile& file = std::get<WholeFile>(read);
    if (file.end == WholeFile::End::whole) {
      texts.push_back(Json{{"text", text_of(file.bytes)}});
    } else if (file.end == WholeFile::End::too_large || file.end == WholeFile::End::grew_too_large) {
      texts.push_back(Json{{"tooLarge", true}});
    } else {
      texts.push_back(Json{{"error", unread_text(file, path, limit)}});
    }
  }
  return Answer::of(Json(std::move(texts)));
}

Answer fs_mkdir(const FsScope& scope, const std::string& path) {
  auto reached = reach_for(scope, path, "write");
  if (auto* refused = std::get_if<Answer>(&reached)) return std::move(*refused);
  int made = std::get<Reach>(reached).make_folders();
  if (made < 0) return open_failure(made, "make the folder", path, "write");
  ::close(made);
  return Answer::of();
}

Answer fs_write_new_file(const FsScope& scope, const Call& call) {
  if (!call.raw) return Answer::fail("The file's bytes didn't come as bytes");
  auto found = call.args.find("path");
  if (found == call.args.end() || !found->is_string()) return Answer::fail("No path given");
  const std::string& path = found->get_ref<const std::string&>();
  auto reached = reach_for(scope, path, "write");
  if (auto* refused = std::get_if<Answer>(&reached)) return std::move(*refused);
  std::string name;
  int folder_fd = std::get<Reach>(reached).open_folder(name);
  if (folder_fd < 0) return open_failure(folder_fd, "write", path, "write");
  Fd folder(folder_fd);
  // Written under a temporary name and renamed into place only when whole, so that a program
  // stopped half way never leaves a partial copy under the final name (a backup that looks good).
  // O_EXCL: a file (or a link) already there is never overwritten or followed.
  uint128 seed = static_cast<uint128>(
                     std::chrono::steady_clock::now().time_since_epoch().count()) ^
                 static_cast<uint128>(::getpid());
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temporary = temporary_name(name, seed + static_cast<uint128>(attempt) * 0x9E3779B9u);
    fd = ::openat(folder.get(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return os_failure("write", path, errno);
  std::size_t done = 0;
  int error = 0;
  while (done < call.body.size() && error == 0) {
    ssize_t n = ::write(fd, call.body.data() + done, call.body.size() - done);
    if (n < 0 && errno != EINTR) error = errno;
    if (n > 0) done += static_cast<std::size_t>(n);
  }
  // Flushed before answering: these are backups, and the original is replaced next.
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  // RENAME_NOREPLACE: a file that appeared under the final name meanwhile is kept, not replaced.
  if (error == 0 && ::renameat2(folder.get(), temporary.c_str(), folder.get(), name.c_str(),
                                RENAME_NOREPLACE) != 0) {
    error = errno;
  }
  if (error != 0) {
    ::unlinkat(folder.get(), temporary.c_str(), 0);
    return os_failure("write", path, error);
  }
  return Answer::of();
}

std::optional<std::string> show_in_file_manager(const std::string& path) {
  constexpr const char* kName = "org.freedesktop.FileManager1";
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  g_clear_error(&error);
  if (bus) {
    auto asks = [&](const char* method) -> GVariant* {
      return g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                         "org.freedesktop.DBus", method,
                                         g_strcmp0(method, "NameHasOwner") == 0
                                             ? g_variant_new("(s)", kName)
                                             : nullptr,
                                         nullptr, G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    };
    bool offered = false;
    if (GVariant* owner = asks("NameHasOwner")) {
      gboolean has = FALSE;
      g_variant_get(owner, "(b)", &has);
      offered = has;
      g_variant_unref(owner);
    }
    if (!offered) {
      if (GVariant* names = asks("ListActivatableNames")) {
        GVariant* list = g_variant_get_child_value(names, 0);
        gsize count = 0;
        const gchar** items = g_variant_get_strv(list, &count);
        for (gsize i = 0; i < count && !offered; ++i) offered = g_strcmp0(items[i], kName) == 0;
        g_free(items);
        g_variant_unref(list);
        g_variant_unref(names);
      }
    }
    if (offered) {
      gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
      if (uri) {
        GVariantBuilder uris;
        g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
        g_variant_builder_add(&uris, "s", uri);
        // Not waited for: the file manager answers when it likes.
        g_dbus_connection_call(bus, kName, "/org/freedesktop/FileManager1", kName, "ShowItems",
                               g_variant_new("(ass)", &uris, ""), nullptr,
                               G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
        g_free(uri);
        g_object_unref(bus);
        return std::nullopt;
      }
    }
    g_object_unref(bus);
  }
  // No file manager on the bus: open the folder that holds the path with the application the
  // desktop names for folders (GIO starts it from an argument array, never through a shell).
  std::string folder = fs::path(path).parent_path().native();
  gchar* folder_uri = g_filename_to_uri(folder.c_str(), nullptr, &error);
  if (!folder_uri || !g_app_info_launch_default_for_uri(folder_uri, nullptr, &error)) {
    std::string text = error ? error->message : "unknown error";
    g_clear_error(&error);
    g_free(folder_uri);
    return text;
  }
  g_free(folder_uri);
  return std::nullopt;
}

void register_file_commands(Dispatcher& dispatcher, const FsScope& scope, FileManagerLauncher show) {
  const FsScope* s = &scope;
  using PathCommand = Answer (*)(const FsScope&, const std::string&);
  auto one_path = [&dispatcher, s](const char* name, Runs runs, PathCommand command) {
    dispatcher.add(name, CommandSpec{{"path"}, runs}, [command, s](const Call& call) {
      return command(*s, call.args["path"].get_ref<const std::string&>());
    });
  };

  // The writes run to their end on the main thread, one at a time, so two never interleave.
  dispatcher.add("write_text_file_atomically", CommandSpec{{"path", "contents"}, Runs::now},
                 [s](const Call& call) {
                   return write_text_file_atomically(
                       *s, call.args["path"].get_ref<const std::string&>(),
                       call.args["contents"].get_ref<const std::string&>());
                 });
  // A write that another program may race (the library): off the main thread, as it may wait for
  // the other's lock.
  dispatcher.add("write_text_file_if_unchanged", CommandSpec{{"path", "contents"}, Runs::in_background},
                 [s](const Call& call) {
                   auto was = call.args.find("was");
                   return write_text_file_if_unchanged(*s, call.args["path"].get_ref<const std::string&>(),
                                                       call.args["contents"].get_ref<const std::string&>(),
                                                       was == call.args.end() ? Json() : *was);
                 });
  dispatcher.add("write_file_atomically", CommandSpec{{}, Runs::now},
                 [s](const Call& call) { return write_file_atomically(*s, call); });
  one_path("remember_access", Runs::now, remember_access);
  dispatcher.add("show_in_finder", CommandSpec{{"path"}, Runs::now},
                 [s, show = std::move(show)](const Call& call) {
                   return show_in_finder(*s, call.args["path"].get_ref<const std::string&>(), show);
                 });

  // Reading and listing may take a while on a big folder: off the main thread.
  one_path("fs_metadata", Runs::in_background, fs_metadata);
  // A read's optional "limit" in bytes; none, or one the host doesn't take, is the host's own.
  auto limit_of = [](const Call& call) {
    auto limit = call.args.find("limit");
    return limit != call.args.end() && limit->is_number_unsigned() ? limit->get<std::uint64_t>() : kReadLimit;
  };
  using ReadCommand = Answer (*)(const FsScope&, const std::string&, std::uint64_t);
  auto one_read = [&dispatcher, s, limit_of](const char* name, ReadCommand command) {
    dispatcher.add(name, CommandSpec{{"path"}, Runs::in_background}, [s, command, limit_of](const Call& call) {
      return command(*s, call.args["path"].get_ref<const std::string&>(), limit_of(call));
    });
  };
  // A document's bytes cross as they are, packed when that pays, never as text in JSON.
  dispatcher.add("fs_read_file", CommandSpec{{"path"}, Runs::in_background}, [s, limit_of](const Call& call) {
    Answer answer = fs_read_file(*s, call.args["path"].get_ref<const std::string&>(), limit_of(call), takes_memory_file(call));
    ready_raw_answer(call, answer);
    return answer;
  });
  one_read("fs_read_text_file", fs_read_text_file);
  one_path("fs_read_dir", Runs::in_background,
           [](const FsScope& scope, const std::string& path) { return fs_read_dir(scope, path); });
  dispatcher.add("fs_read_text_files", CommandSpec{{}, Runs::in_background}, [s, limit_of](const Call& call) {
    auto paths = call.args.find("paths");
    return fs_read_text_files(*s, paths == call.args.end() ? Json() : *paths, limit_of(call));
  });
  one_path("fs_mkdir", Runs::now, fs_mkdir);
  dispatcher.add("fs_write_new_file", CommandSpec{{}, Runs::now},
                 [s](const Call& call) { return fs_write_new_file(*s, call); });
  dispatcher.add("app_data_dir", CommandSpec{{}, Runs::now},
                 [s](const Call&) { return Answer::of(lossy_utf8(s->app_data().native())); });
}

}  // namespace glimmet
