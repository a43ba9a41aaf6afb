// Replacing the text of a batch of a searched folder's files, each only while it holds what the page
// read, with copies kept as asked; and putting those copies back for an undo. The steps of a batch
// wait for the disk once each, not once per file.
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "lib/atomic_write.h"
#include "lib/file_access.h"
#include "lib/folder_files.h"
#include "lib/run_folder.h"
#include "lib/undo_record.h"
#include "lib/utf8_text.h"
#include "lib/versioned_read.h"

namespace glimmet {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// True when `now` is the very file `then` described, unchanged since: same file, size and times.
bool unchanged(const struct stat& then, const struct stat& now) {
  return then.st_dev == now.st_dev && then.st_ino == now.st_ino && then.st_size == now.st_size &&
         then.st_mtim.tv_sec == now.st_mtim.tv_sec && then.st_mtim.tv_nsec == now.st_mtim.tv_nsec &&
         then.st_ctim.tv_sec == now.st_ctim.tv_sec && then.st_ctim.tv_nsec == now.st_ctim.tv_nsec;
}

// True when `syncfs` on this kernel answers the write errors met since its descriptor was opened
// (Linux 5.8 on); before that it answered success whatever failed.
bool syncfs_reports_errors() {
  static const bool reports = [] {
    struct utsname names {};
    int major = 0, minor = 0;
    return ::uname(&names) == 0 && std::sscanf(names.release, "%d.%d", &major, &minor) == 2 &&
           (major > 5 || (major == 5 && minor >= 8));
  }();
  return reports;
}

// True for the file systems whose `syncfs` puts every file's data and every name on the disk, as
// `fsync` of each would: local disks' (and memory's, which has no disk to wait for).
bool flushes_whole(const struct statfs& info) {
  switch (static_cast<unsigned long>(info.f_type)) {
    case EXT4_SUPER_MAGIC:
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC:
    case TMPFS_MAGIC: return true;
    default: return false;
  }
}

// Folders held open during one call, each once, by the path that reached it. For each file system
// they lie on, a descriptor is opened before anything is written there, so that one `syncfs` on it
// later waits for all the batch's writes at once and reports any of them that failed meanwhile.
class Folders {
 public:
  // The folder that holds `path` below the run's folder (made with its parents when `make` is
  // set); sets `name` to the target's name in it. Answers the shared descriptor, or the failure.
  std::variant<std::shared_ptr<Fd>, Answer> holding(const RunFolder& run, const std::string& path, bool make,
                                                    std::string& name) {
    auto relative = run.below(path);
    if (!relative) return Answer::fail(refusal_text(path, "write"));
    std::string key = relative->find('/') == std::string::npos ? "" : relative->substr(0, relative->rfind('/'));
    name = relative->substr(key.empty() ? 0 : key.size() + 1);
    if (auto found = held_.find(key); found != held_.end()) return found->second;
    if (held_.size() >= kFoldersPerCall) return Answer::fail("The files to write lie in too many folders for one call");
    std::string ignored;
    auto opened = run.holder(path, "write", make, ignored);
    if (auto* failure = std::get_if<Answer>(&opened)) return std::move(*failure);
    int fd = std::get<Fd>(opened).release();
    auto shared = std::make_shared<Fd>(fd);
    held_.emplace(key, shared);
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
      whole_disks_ = false;
    } else if (!disks_.contains(info.st_dev)) {
      disks_.emplace(info.st_dev, Fd(::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
    }
    return shared;
  }

  // Waits until everything written to the file systems of the folders held is on the disk, with
  // one `syncfs` each. False when that can't be relied on for some of them, or a write failed:
  // the caller then flushes file by file, which also names the file whose write failed.
  bool flush_disks() const {
    if (!whole_disks_ || !syncfs_reports_errors()) return false;
    for (const auto& [device, fd] : disks_) {
      struct statfs info {};
      if (!fd || ::fstatfs(fd.get(), &info) != 0 || !flushes_whole(info) || ::syncfs(fd.get()) != 0) return false;
    }
    return true;
  }

  // Flushes every folder held: the renames made in them are then on the disk.
  void flush_all() const {
    if (flush_disks()) return;
    for (const auto& [key, fd] : held_) flush_folder(fd->get());
  }

 private:
  std::map<std::string, std::shared_ptr<Fd>> held_;
  std::map<dev_t, Fd> disks_;
  bool whole_disks_ = true;
};

// One file of a replacement or a restoration on its way through the steps of a batch.
struct Pending {
  std::size_t index = 0;
  std::string path;
  struct stat read_as {};          // the file as read and compared
  std::string read_version;        // the version it was read with
  std::shared_ptr<Fd> folder;      // the folder that holds it
  std::string name;                // its name there
  std::string temporary;           // the new content, staged beside it (none when a copy comes back)
  std::string version;             // the new content's version
  std::shared_ptr<Fd> copy_folder; // the folder of its backup copy (none without one)
  std::string copy_name;
  std::string copy_temporary;      // the copy, staged there (none when the copy is a second name)
  std::shared_ptr<Fd> back_folder; // an undo's copy, renamed back over the file (none otherwise)
  std::string back_name;
};

Json changed_entry() { return Json{{"changed", true}}; }
Json error_entry(std::string text) { return Json{{"error", std::move(text)}}; }

// True when the file of `p` is, right now, the very file read (same file, size and times) and
// still holds the bytes read: read once more under a descriptor of the file the rename replaces.
bool still_as_read(const Pending& p) {
  int fd = open_regular_at(p.folder->get(), p.name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  Fd held(fd);
  Read now = read_bounded(held.get(), kCompareLimit);
  return now.error == 0 && !now.too_large && unchanged(p.read_as, now.info) &&
         content_version(now.bytes) == p.read_version;
}

// True when the entry `name` of `folder` is the very file `p` read (same file, size and change
// of its bytes; a rename changes its other times) and holds the bytes read.
bool holds_as_read(int folder, const std::string& name, const Pending& p) {
  int fd = open_regular_at(folder, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  Fd held(fd);
  Read now = read_bounded(held.get(), kCompareLimit);
  return now.error == 0 && !now.too_large && now.info.st_dev == p.read_as.st_dev &&
         now.info.st_ino == p.read_as.st_ino && now.info.st_size == p.read_as.st_size &&
         now.info.st_mtim.tv_sec == p.read_as.st_mtim.tv_sec && now.info.st_mtim.tv_nsec == p.read_as.st_mtim.tv_nsec &&
         content_version(now.bytes) == p.read_version;
}

bool same_file(int folder, const std::string& name, const struct stat& as) {
  struct stat now {};
  return ::fstatat(folder, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == as.st_dev &&
         now.st_ino == as.st_ino;
}

int exchange(int from, const std::string& from_name, const Pending& p) {
  return ::renameat2(from, from_name.c_str(), p.folder->get(), p.name.c_str(), RENAME_EXCHANGE);
}

// How putting a file in place ended.
struct Placed {
  bool changed = false;    // a save came in first: the file holds it, and what was to go there is back
  bool unguarded = false;  // the file system can't swap two names: put there by the last compare alone
  std::optional<std::string> error;
};

// Puts the entry `from_name` of `from` (new content staged beside the file, or an undo's copy)
// over the file of `p`, unless the file is no longer the one read, without a moment between the
// last compare and the replacement: the two are swapped in one step, and what came out is then
// compared with what was read. When a save was renamed over the file after the compare made before
// (that save came out), they are swapped back, so the file holds the save again and `from_name`
// what was to go there; a save renamed over the file between the two swaps is itself swapped back
// in. With `keep`, what was to go there is kept whatever happens (an undo's copy: a second name
// holds it while it is in the file); else it is removed once it is out again. Where the file
// system can't swap (EINVAL, ENOSYS, EOPNOTSUPP), a plain rename follows the compare, as before.
Placed place_checked(int from, const std::string& from_name, const Pending& p, bool keep) {
  struct stat mine {};
  if (::fstatat(from, from_name.c_str(), &mine, AT_SYMLINK_NOFOLLOW) != 0) return {false, false, os_error_text(errno)};
  std::string spare;
  if (keep) {
    spare = temporary_name(from_name, static_cast<uint128>(mine.st_ino) ^ static_cast<uint128>(::getpid()) << 64);
    if (::linkat(from, from_name.c_str(), from, spare.c_str(), 0) != 0) spare.clear();
  }
  auto drop_spare = [&] {
    if (!spare.empty()) ::unlinkat(from, spare.c_str(), 0);
  };
  if (exchange(from, from_name, p) != 0) {
    int error = errno;
    drop_spare();
    // No file of that name any more: removed since the compare, which no write should undo.
    if (error == ENOENT) return {true, false, std::nullopt};
    if (error != EINVAL && error != ENOSYS && error != EOPNOTSUPP) return {false, false, os_error_text(error)};
    if (::renameat(from, from_name.c_str(), p.folder->get(), p.name.c_str()) != 0) return {false, false, os_error_text(errno)};
    return {false, true, std::nullopt};
  }
  if (holds_as_read(from, from_name, p)) {
    ::unlinkat(from, from_name.c_str(), 0);
    drop_spare();
    return {};
  }
  // A save came out: it goes back. Should yet another have been renamed over the file meanwhile,
  // the first swap back brings that one out; a second puts it, the newest, back in the file.
  for (int tries = 0; tries < 2; ++tries) {
    if (exchange(from, from_name, p) != 0) {
      int error = errno;
      if (error == ENOENT && ::renameat2(from, from_name.c_str(), p.folder->get(), p.name.c_str(), RENAME_NOREPLACE) == 0) break;
      return {false, false, "the version saved meanwhile couldn’t be put back (" + os_error_text(error) +
                                "); it is in " + lossy_utf8(from_name)};
    }
    if (same_file(from, from_name, mine)) break;
  }
  if (keep && !spare.empty() && !same_file(from, from_name, mine)) {
    // The copy was taken from the file by a save; its second name gives it back.
    ::renameat(from, spare.c_str(), from, from_name.c_str());
  } else if (!keep && same_file(from, from_name, mine)) {
    ::unlinkat(from, from_name.c_str(), 0);
  }
  drop_spare();
  return {true, false, std::nullopt};
}

// Gives up a file staged for a batch: its new content and its copy go.
void abandon(Pending& p) {
  if (!p.temporary.empty()) abandon_staged(p.folder->get(), p.temporary);
  if (!p.copy_folder) return;
  if (!p.copy_temporary.empty()) abandon_staged(p.copy_folder->get(), p.copy_temporary);
  else ::unlinkat(p.copy_folder->get(), p.copy_name.c_str(), 0);
}

// The last steps of a batch, after each file's new content (and copy) is staged: wait for the
// disk, give each staged copy its final name and wait for those names to be on the disk (a copy
// made as a second name of the file is on it after the first wait), then replace each file that is
// still as it was read, and wait for the disk once more. The entries of files
// written or found changed are set in `answers`. A failure stops the batch at its file: the files
// before it are still finished, the later ones given up with their copies, and `answers` ends with
// the failure's entry.
void commit_batch(std::vector<Pending>& pending, Json::array_t& answers, Folders& folders,
                  const BeforeReplace& hook) {
  std::optional<std::pair<std::size_t, std::string>> failure;
  auto stop_at = [&](std::size_t k, std::string text) {
    failure = {pending[k].index, std::move(text)};
    for (std::size_t j = k; j < pending.size(); ++j) abandon(pending[j]);
    pending.resize(k);
  };

  // Every staged file at once (and the second names made so far); file by file where that fails,
  // to find which.
  bool whole = pending.empty() || folders.flush_disks();
  if (!whole) {
    for (std::size_t k = 0; k < pending.size(); ++k) {
      Pending& p = pending[k];
      std::optional<std::string> flushed;
      if (!p.temporary.empty()) flushed = flush_staged(p.folder->get(), p.temporary);
      if (!flushed && !p.copy_temporary.empty()) flushed = flush_staged(p.copy_folder->get(), p.copy_temporary);
      if (flushed) {
        stop_at(k, "Couldn’t write " + lossy_utf8(p.path) + ": " + *flushed);
        break;
      }
    }
  }
  bool named = false;
  for (std::size_t k = 0; k < pending.size(); ++k) {
    Pending& p = pending[k];
    if (!p.copy_folder) continue;
    if (p.copy_temporary.empty()) {
      // A second name, made before the wait above: on the disk already when it waited for all.
      named |= !whole;
      continue;
    }
    named = true;
    if (auto failed = commit_staged(p.copy_folder->get(), p.copy_temporary, p.copy_name, true)) {
      stop_at(k, "Couldn’t keep a copy of " + lossy_utf8(p.path) + ": " + *failed);
      break;
    }
    p.copy_temporary.clear();
  }
  // Every copy is on the disk under its name before any file it copies is replaced.
  if (named) folders.flush_all();

  for (std::size_t k = 0; k < pending.size(); ++k) {
    Pending& p = pending[k];
    if (hook) hook(p.path);
    if (!still_as_read(p)) {
      if (!p.temporary.empty()) abandon_staged(p.folder->get(), p.temporary);
      if (p.copy_folder) ::unlinkat(p.copy_folder->get(), p.copy_name.c_str(), 0);
      p.temporary.clear();
      answers[p.index] = changed_entry();
      continue;
    }
    Placed placed = p.back_folder ? place_checked(p.back_folder->get(), p.back_name, p, true)
                                  : place_checked(p.folder->get(), p.temporary, p, false);
    if (placed.error) {
      stop_at(k, "Couldn’t write " + lossy_utf8(p.path) + ": " + *placed.error);
      break;
    }
    p.temporary.clear();
    if (placed.changed) {
      if (p.copy_folder) ::unlinkat(p.copy_folder->get(), p.copy_name.c_str(), 0);
      answers[p.index] = changed_entry();
      continue;
    }
    answers[p.index] = Json{{"written", true}, {"version", p.version}};
    if (placed.unguarded) answers[p.index]["unguarded"] = true;
  }
  folders.flush_all();
  if (failure) {
    answers.resize(failure->first);
    answers.push_back(error_entry(std::move(failure->second)));
  }
}

// Finishes the files staged so far and ends the answers with the failure of file `i`, unless an
// earlier file's failure ended them first.
void stop_batch_at(std::size_t i, std::string text, std::vector<Pending>& pending, Json::array_t& answers,
                   Folders& folders, const BeforeReplace& hook) {
  std::size_t before = answers.size();
  commit_batch(pending, answers, folders, hook);
  if (answers.size() != before) return;
  answers.resize(i);
  answers.push_back(error_entry(std::move(text)));
}

// A file opened, read and compared with `version`: its bytes and stat, or the entry that answers
// it (changed, or an error when `fail_on_error`).
struct Compared {
  std::optional<Read> read;
  std::optional<Json> entry;
};

Compared compare_with(const RunFolder& run, const std::string& path, const std::string& version) {
  auto opened = run.open(path, "read", O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (std::holds_alternative<Answer>(opened)) return {std::nullopt, changed_entry()};
  // A file that grew past any size a text file of the Files tab may have is not the one read.
  Read read = read_bounded(std::get<Fd>(opened).get(), kCompareLimit);
  if (read.error != 0 || read.too_large || content_version(read.bytes) != version) {
    return {std::nullopt, changed_entry()};
  }
  return {std::move(read), std::nullopt};
}

// A check's entry for a file as read: {same: true} when it could be written now, else {refused}
// with the sentence its write would fail with, so that a refusal is known before any write.
Json writable_entry(const RunFolder& run, Folders& folders, const std::string& path) {
  std::string name;
  auto held = folders.holding(run, path, false, name);
  if (auto* failure = std::get_if<Answer>(&held)) return Json{{"refused", failure->error}};
  if (auto refusal = refusal_at(std::get<std::shared_ptr<Fd>>(held)->get(), name)) {
    return Json{{"refused", "Couldn’t write " + lossy_utf8(path) + ": " + *refusal}};
  }
  return Json{{"same", true}};
}

// Keeps the original of `p` under its backup name before the file is replaced. Where it can, as a
// second name of the very file: no bytes are copied, the rename of the new content over the file
// leaves the old file to that name alone, and the copy has the file's mode, owner and times. That
// needs the backup folder on the file's file system, and a file with no other name (another name
// could change the copy later). Elsewhere, and when the name made is not of the file read, a copy
// of the bytes read is staged with the file's mode and owner. Answers the failure's text, if any.
std::optional<std::string> keep_copy(Pending& p, std::string_view original) {
  if (p.read_as.st_nlink == 1 &&
      ::linkat(p.folder->get(), p.name.c_str(), p.copy_folder->get(), p.copy_name.c_str(), 0) == 0) {
    struct stat linked {};
    if (::fstatat(p.copy_folder->get(), p.copy_name.c_str(), &linked, AT_SYMLINK_NOFOLLOW) == 0 &&
        linked.st_dev == p.read_as.st_dev && linked.st_ino == p.read_as.st_ino &&
        linked.st_size == p.read_as.st_size && linked.st_mtim.tv_sec == p.read_as.st_mtim.tv_sec &&
        linked.st_mtim.tv_nsec == p.read_as.st_mtim.tv_nsec) {
      // The new name changed the file's change time: the file is still the one read.
      p.read_as.st_ctim = linked.st_ctim;
      return std::nullopt;
    }
    ::unlinkat(p.copy_folder->get(), p.copy_name.c_str(), 0);
  } else if (p.read_as.st_nlink == 1 && errno == EEXIST) {
    return os_error_text(EEXIST);
  }
  AtomicWriteOptions like;
  like.like = &p.read_as;
  Staged copy = stage_atomic_write(p.copy_folder->get(), p.copy_name,
                                   {reinterpret_cast<const std::uint8_t*>(original.data()), original.size()}, like);
  if (copy.error) return copy.error;
  p.copy_temporary = copy.temporary;
  return std::nullopt;
}

// Stages `bytes` over `path` (and the copy `original` at `backup` when given) for `commit_batch`:
// answers nothing when staged, else the sentence of the failure.
std::optional<std::string> stage(const RunFolder& run, Folders& folders, Pending& p, const std::string& bytes,
                                 const std::optional<std::string>& backup, std::string_view original) {
  auto held = folders.holding(run, p.path, false, p.name);
  if (auto* failure = std::get_if<Answer>(&held)) return failure->error;
  p.folder = std::get<std::shared_ptr<Fd>>(held);
  if (backup) {
    auto copy_held = folders.holding(run, *backup, true, p.copy_name);
    if (auto* failure = std::get_if<Answer>(&copy_held)) return failure->error;
    p.copy_folder = std::get<std::shared_ptr<Fd>>(copy_held);
    struct stat there {};
    if (::fstatat(p.copy_folder->get(), p.copy_name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0) {
      return "Couldn’t keep a copy of " + lossy_utf8(p.path) + ": " + os_error_text(EEXIST);
    }
    if (auto failed = keep_copy(p, original)) return "Couldn’t keep a copy of " + lossy_utf8(p.path) + ": " + *failed;
  }
  Staged staged = stage_atomic_write(p.folder->get(), p.name,
                                     {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  if (staged.error) {
    if (!p.copy_temporary.empty()) abandon_staged(p.copy_folder->get(), p.copy_temporary);
    else if (p.copy_folder) ::unlinkat(p.copy_folder->get(), p.copy_name.c_str(), 0);
    p.copy_temporary.clear();
    p.copy_folder.reset();
    return "Couldn’t write " + lossy_utf8(p.path) + ": " + *staged.error;
  }
  p.temporary = staged.temporary;
  p.version = content_version(bytes);
  return std::nullopt;
}

// Readies `p` for an undo that renames its copy at `backup` back over the file: when the copy is a
// regular file (not a link) on the file's file system with the file's permissions, which a copy
// made by a replacement has. Sets `back_folder` and the new version then; leaves it unset when
// the copy must be written over the file instead. Answers the failure's text, if any.
std::optional<std::string> restore_by_rename(const RunFolder& run, Folders& folders, Pending& p,
                                             const std::string& backup) {
  auto held = folders.holding(run, p.path, false, p.name);
  if (auto* failure = std::get_if<Answer>(&held)) return failure->error;
  p.folder = std::get<std::shared_ptr<Fd>>(held);
  std::string name;
  auto back_held = folders.holding(run, backup, false, name);
  if (std::holds_alternative<Answer>(back_held)) return std::nullopt;
  auto back = std::get<std::shared_ptr<Fd>>(back_held);
  int fd = open_regular_at(back->get(), name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  Fd opened(fd);
  Read copy = read_bounded(opened.get(), kCompareLimit);
  if (copy.error != 0 || copy.too_large || copy.info.st_dev != p.read_as.st_dev ||
      (copy.info.st_mode & 07777) != (p.read_as.st_mode & 07777)) {
    return std::nullopt;
  }
  p.back_folder = std::move(back);
  p.back_name = std::move(name);
  p.version = content_version(copy.bytes);
  return std::nullopt;
}

// The JSON header and the bytes after it of a raw body: a 4-byte little-endian length, then that
// much JSON.
std::optional<std::pair<Json, std::string_view>> split_body(const std::vector<std::uint8_t>& body) {
  if (body.size() < 4) return std::nullopt;
  std::size_t length = body[0] | (body[1] << 8) | (body[2] << 16) | (static_cast<std::size_t>(body[3]) << 24);
  if (length > body.size() - 4) return std::nullopt;
  std::string_view text(reinterpret_cast<const char*>(body.data()) + 4, length);
  if (nested_deeper_than(text, kMaxArgumentDepth)) return std::nullopt;
  Json header = Json::parse(text, nullptr, false);
  if (header.is_discarded()) return std::nullopt;
  return std::make_pair(std::move(header),
                        std::string_view(reinterpret_cast<const char*>(body.data()) + 4 + length, body.size() - 4 - length));
}

// The bytes that replace `original`: its first `head` and last `tail` bytes (counted after a
// byte-order mark) around `middle`, with the mark kept unless the new bytes bring their own.
// Nothing when the two ends overlap.
std::optional<std::string> new_content(std::string_view original, std::uint64_t head, std::string_view middle,
                                       std::uint64_t tail) {
  std::string_view text = original.starts_with(kBom) ? original.substr(kBom.size()) : original;
  if (head > text.size() || tail > text.size() - head) return std::nullopt;
  std::string bytes;
  bytes.reserve(kBom.size() + head + middle.size() + tail);
  bytes.append(text.substr(0, head)).append(middle).append(text.substr(text.size() - tail));
  if (original.starts_with(kBom) && !bytes.starts_with(kBom)) bytes.insert(0, kBom);
  return bytes;
}

}  // namespace

Answer fs_replace_files(const FsScope& scope, const Call& call, const BeforeReplace& hook) {
  if (!call.raw) return Answer::fail("The files' bytes didn't come as bytes");
  auto split = split_body(call.body);
  if (!split) return Answer::fail("The list of files to write isn't readable");
  const Json& header = split->first;
  std::string_view contents = split->second;
  const Json* files = header.is_object() && header.contains("files") ? &header["files"] : nullptr;
  if (!files || !files->is_array() || files->size() > kFolderFilesPerCall) {
    return Answer::fail("The list of files to write isn't readable");
  }
  bool check = header.value("check", false);
  auto root = string_field(header, "root");
  if (!root) return Answer::fail("No folder given for the files to write");
  auto opened_run = RunFolder::open(scope, *root);
  if (auto* failure = std::get_if<Answer>(&opened_run)) return std::move(*failure);
  const RunFolder& run = std::get<RunFolder>(opened_run);
  // A replacement that keeps copies records, before any file of a batch is replaced, what the
  // batch writes: beside the run's backup folder, the files the batches before it wrote (`kept`)
  // and this batch's, each with the version it gets and the one it had (`names` gives their paths
  // as the record names them). A replacement cut short by the program's end can then be undone
  // after a restart, as an undo cut short is.
  const Json* record = header.is_object() && header.contains("record") ? &header["record"] : nullptr;
  if (record) {
    const Json* names = record->is_object() && record->contains("names") ? &(*record)["names"] : nullptr;
    if (!string_field(*record, "path") || !record->contains("kept") || !(*record)["kept"].is_array() || !names ||
        !names->is_array() || names->size() != files->size() ||
        !std::all_of(names->begin(), names->end(), [](const Json& name) { return name.is_string(); })) {
      return Answer::fail("The list of files to write isn't readable");
    }
  }
  // Every entry is checked, and the contents cut, before anything touches the disk.
  std::vector<std::string_view> news;
  std::size_t at = 0;
  for (const Json& item : *files) {
    auto path = string_field(item, "path");
    auto version = string_field(item, "version");
    auto length = item.is_object() ? item.find("length") : item.end();
    // A check compares only: lengths are not read, and no contents come.
    std::size_t n = !check && length != item.end() && length->is_number_unsigned() ? length->get<std::size_t>() : 0;
    auto count = [&](const char* key) { return !item.contains(key) || item[key].is_number_unsigned(); };
    if (!path || !version || (!check && (length == item.end() || !length->is_number_unsigned())) ||
        (item.contains("backup") && !string_field(item, "backup")) || !count("head") || !count("tail") ||
        n > contents.size() - at) {
      return Answer::fail("The list of files to write isn't readable");
    }
    news.push_back(contents.substr(at, n));
    at += n;
  }

  Json::array_t answers(files->size(), Json());
  Folders folders;
  std::vector<Pending> pending;
  // Writes the record of the files staged; where it can't be written, nothing staged is replaced
  // and the answers end with the failure at the first of them. Answers false then.
  auto record_staged = [&]() {
    if (!record || pending.empty()) return true;
    Json::array_t listed = (*record)["kept"].get<Json::array_t>();
    for (const Pending& p : pending) {
      listed.push_back(Json{{"path", (*record)["names"][p.index]}, {"version", p.version}, {"original", p.read_version}});
    }
    auto failed = write_undo_record(scope, run, *string_field(*record, "path"), Json{{"replaced", true}, {"files", std::move(listed)}});
    if (!failed) return true;
    std::size_t first = pending.front().index;
    for (Pending& p : pending) abandon(p);
    pending.clear();
    answers.resize(first);
    answers.push_back(error_entry("Couldn’t record the replacement for its undo: " + *failed));
    return false;
  };
  auto stop_at = [&](std::size_t i, std::string text) {
    if (record_staged()) stop_batch_at(i, std::move(text), pending, answers, folders, hook);
    return Answer::of(Json(std::move(answers)));
  };
  for (std::size_t i = 0; i < files->size(); ++i) {
    const Json& item = (*files)[i];
    std::string path = *string_field(item, "path");
    Compared compared = compare_with(run, path, *string_field(item, "version"));
    if (check) {
      // A file of a replacement cut short that it never reached holds its `original` still: as
      // good as the version asked for, to an undo.
      auto original = string_field(item, "original");
      if (compared.entry && original && !compare_with(run, path, *original).entry) compared.entry.reset();
      answers[i] = compared.entry ? *compared.entry : writable_entry(run, folders, path);
      continue;
    }
    if (compared.entry) {
      answers[i] = *compared.entry;
      continue;
    }
    const std::string& original = compared.read->bytes;
    auto bytes = new_content(original, item.value("head", std::uint64_t{0}), news[i], item.value("tail", std::uint64_t{0}));
    if (!bytes) return stop_at(i, "The new text of " + lossy_utf8(path) + " doesn’t fit the file read");
    Pending p;
    p.index = i;
    p.path = path;
    p.read_as = compared.read->info;
    p.read_version = *string_field(item, "version");
    if (auto failed = stage(run, folders, p, *bytes, string_field(item, "backup"), original)) {
      return stop_at(i, std::move(*failed));
    }
    pending.push_back(std::move(p));
  }
  if (!check && record_staged()) commit_batch(pending, answers, folders, hook);
  return Answer::of(Json(std::move(answers)));
}

Answer fs_restore_files(const FsScope& scope, const Json& args, const BeforeReplace& hook) {
  auto backups = string_field(args, "backups");
  const Json* files = args.is_object() && args.contains("files") ? &args["files"] : nullptr;
  if (!backups || !files || !files->is_array() || files->size() > kFolderFilesPerCall) {
    return Answer::fail("The list of files to put back isn't readable");
  }
  for (const Json& item : *files) {
    if (!string_field(item, "path") || !string_field(item, "version") || !string_field(item, "backup")) {
      return Answer::fail("The list of files to put back isn't readable");
    }
  }
  // The run's folder is the one that holds the backups: nothing of the undo lies outside it.
  fs::path top(*backups);
  if (!passes_path_rule(*backups) || top.filename() != kBackupsFolderName) {
    return Answer::fail("The list of files to put back isn't readable");
  }
  auto opened_run = RunFolder::open(scope, top.parent_path().native());
  if (auto* failure = std::get_if<Answer>(&opened_run)) return std::move(*failure);
  const RunFolder& run = std::get<RunFolder>(opened_run);
  Json::array_t answers(files->size(), Json());
  Folders folders;
  std::vector<Pending> pending;
  std::vector<bool> renamed(files->size(), false);
  std::vector<bool> untouched(files->size(), false);
  bool stopped = false;
  for (std::size_t i = 0; i < files->size(); ++i) {
    const Json& item = (*files)[i];
    std::string path = *string_field(item, "path");
    std::string backup = *string_field(item, "backup");
    Compared compared = compare_with(run, path, *string_field(item, "version"));
    if (compared.entry) {
      // A replacement cut short never reached a file that holds its `original` still: it needs
      // nothing put back, and its copy (if it was made) goes.
      auto original = string_field(item, "original");
      if (original && !compare_with(run, path, *original).entry) {
        answers[i] = Json{{"written", true}, {"version", *original}};
        untouched[i] = true;
      } else {
        answers[i] = *compared.entry;
      }
      continue;
    }
    Pending p;
    p.index = i;
    p.path = path;
    p.read_as = compared.read->info;
    p.read_version = *string_field(item, "version");
    std::optional<std::string> failed = restore_by_rename(run, folders, p, backup);
    if (p.back_folder) {
      renamed[i] = true;
    } else if (!failed) {
      // The copy is not one to rename back: its bytes are written over the file as a new text is.
      auto opened = run.open(backup, "read", O_RDONLY | O_NONBLOCK | O_NOCTTY);
      Read copy;
      if (auto* failure = std::get_if<Answer>(&opened)) {
        failed = failure->error;
      } else {
        copy = read_bounded(std::get<Fd>(opened).get(), kCompareLimit);
        if (copy.error != 0 || copy.too_large) failed = failure_text("read", backup, copy.too_large ? EFBIG : copy.error);
      }
      if (!failed) failed = stage(run, folders, p, copy.bytes, std::nullopt, {});
    }
    if (failed) {
      stop_batch_at(i, std::move(*failed), pending, answers, folders, hook);
      stopped = true;
      break;
    }
    pending.push_back(std::move(p));
  }
  if (!stopped) commit_batch(pending, answers, folders, hook);

  // Each copy whose file holds it again has done its work: gone with the rename, or removed here.
  std::set<fs::path> emptied;
  for (std::size_t i = 0; i < answers.size(); ++i) {
    if (!answers[i].contains("written")) continue;
    const std::string& backup = (*files)[i]["backup"].get_ref<const std::string&>();
    if (renamed[i] || run.remove(backup, 0) || untouched[i]) emptied.insert(fs::path(backup).parent_path());
  }
  {
    // Deepest first, so that a folder's emptied children are gone before it is tried.
    for (auto it = emptied.rbegin(); it != emptied.rend(); ++it) run.remove_empty_up_to(*it, top);
    // The record of an undo under way goes once its run's folder has gone, or when it is dismissed.
    if (auto record = string_field(args, "record");
        record && record->ends_with(".json") && passes_path_rule(*record) && fs::path(*record).parent_path() == top) {
      auto folder = run.open(record->substr(0, record->size() - 5), "look at", O_PATH | O_DIRECTORY);
      bool gone = std::holds_alternative<Answer>(folder);
      if ((args.value("forget", false) || gone) && run.remove(*record, 0)) run.remove_empty_up_to(top, top);
    }
  }
  return Answer::of(Json(std::move(answers)));
}

}  // namespace glimmet
