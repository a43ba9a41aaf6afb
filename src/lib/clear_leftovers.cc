// Clearing what a replacement stopped half way left behind in an earlier run: the temporary files
// of its atomic writes, in the backup folder and beside the searched files.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "lib/atomic_write.h"
#include "lib/folder_files.h"
#include "lib/run_folder.h"

namespace glimmet {
namespace {

namespace fs = std::filesystem;

// True when the file was last changed before `started` (nanoseconds since the epoch).
bool changed_before(const struct stat& info, std::int64_t started) {
  return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec < started;
}

// True for the name of an atomic write's temporary file.
bool temporary_file_name(std::string_view name) { return is_temporary_name(name); }

// Removes the stale temporary files below the open folder `dir` and the folders left empty there;
// answers how many files went. Links are never followed: entries are judged with
// AT_SYMLINK_NOFOLLOW and folders entered with O_NOFOLLOW.
std::size_t clear_below(int dir, std::int64_t started, int depth) {
  std::size_t removed = 0;
  int listing_fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing_fd < 0) return 0;
  DIR* listing = ::fdopendir(listing_fd);
  if (!listing) {
    ::close(listing_fd);
    return 0;
  }
  std::vector<std::string> folders, files;
  while (struct dirent* entry = ::readdir(listing)) {
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat info {};
    if (::fstatat(dir, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(info.st_mode)) folders.emplace_back(name);
    else if (S_ISREG(info.st_mode) && temporary_file_name(name) && changed_before(info, started)) files.emplace_back(name);
  }
  ::closedir(listing);
  for (const std::string& name : files) removed += ::unlinkat(dir, name.c_str(), 0) == 0 ? 1 : 0;
  if (depth > 64) return removed;
  for (const std::string& name : folders) {
    int child = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (child < 0) continue;
    removed += clear_below(child, started, depth + 1);
    ::close(child);
    ::unlinkat(dir, name.c_str(), AT_REMOVEDIR);  // fails, as it should, unless empty
  }
  return removed;
}

}  // namespace

Answer fs_clear_leftovers(const FsScope& scope, const Json& args, std::int64_t started) {
  auto backups = string_field(args, "backups");
  if (!backups || fs::path(*backups).filename() != kBackupsFolderName) {
    return Answer::fail("No backup folder given");
  }
  std::size_t removed = 0;
  auto opened_run = RunFolder::open(scope, fs::path(*backups).parent_path().native());
  if (auto* failure = std::get_if<Answer>(&opened_run)) return std::move(*failure);
  const RunFolder& run = std::get<RunFolder>(opened_run);
  auto opened = run.open(*backups, "clear", O_RDONLY | O_DIRECTORY);
  if (auto* fd = std::get_if<Fd>(&opened)) {
    removed += clear_below(fd->get(), started, 0);
    run.remove_empty_up_to(fs::path(*backups), fs::path(*backups));
  }
  const Json* paths = args.contains("paths") ? &args["paths"] : nullptr;
  if (paths && paths->is_array()) {
    for (const Json& item : *paths) {
      if (!item.is_string()) continue;
      auto stale = [started](int folder, const std::string& name) {
        struct stat info {};
        return temporary_file_name(name) && ::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
               S_ISREG(info.st_mode) && changed_before(info, started);
      };
      if (run.remove(item.get_ref<const std::string&>(), 0, stale)) ++removed;
    }
  }
  return Answer::of(Json{{"removed", removed}});
}

}  // namespace glimmet
