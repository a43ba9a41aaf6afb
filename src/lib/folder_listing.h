// Listing a folder for the page, read beneath the grant that allows it: its entries, each with its
// kind and a regular file's size, or the regular files of its whole tree in one walk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "lib/dispatcher.h"
#include "lib/fs_scope.h"

namespace glimmet {

// The most entries `fs_read_dir` lists from one folder before it stops and says so.
inline constexpr std::size_t kFolderListingLimit = 100000;

// {names: [name], kinds, sizes, truncated}: at most `limit` entries, in the order the folder gives
// them; `kinds` holds one letter per name: "d" a folder, "f" a regular file, "l" a symbolic link
// (not followed), "o" anything else; `sizes` the byte size of each regular file (0 for the other
// kinds); `truncated` says that more were left out.
Answer fs_read_dir(const FsScope& scope, const std::string& path,
                   std::size_t limit = kFolderListingLimit);
// A folder's entries as `fs_read_dir` answers them, its names as the system gives them.
struct FolderEntries {
  std::vector<std::string> names;
  std::string kinds;
  std::vector<std::uint64_t> sizes;
  bool truncated = false;
};
// Reads at most `limit` entries of the open folder `fd` into `out`, and closes `fd` (whatever
// happens). Answers 0, or the error number of a listing that failed.
int read_entries(int fd, std::size_t limit, FolderEntries& out);

// The most files `fs_read_tree` lists.
inline constexpr std::size_t kTreeListingLimit = 200000;

// Lists the folder `path` and every folder below it in one walk, depth first (a folder is entered
// as soon as its entry comes, in the order each folder gives its entries), in time proportional to
// what it holds however deep it goes. Links are neither followed nor listed; folders named
// ".glimmet-backups" and those named in `skip` are not entered. Answers {paths, sizes, unreadable,
// truncated, leftovers, backups}: the regular files' paths relative to `path` ("/"-joined) and
// sizes, at most `limit` of them; how many folders below it couldn't be listed; whether a bound
// left entries out; the temporary files of atomic writes met (never listed as files); whether
// `path` holds ".glimmet-backups". A root that can't be listed answers its failure.
Answer fs_read_tree(const FsScope& scope, const std::string& path, const std::set<std::string>& skip,
                    std::size_t limit = kTreeListingLimit);

}  // namespace glimmet
