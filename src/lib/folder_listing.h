// Listing a folder for the page: its entries, each with its kind and a regular file's size, read
// beneath the grant that allows them.
#pragma once

#include <cstddef>
#include <cstdint>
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

}  // namespace glimmet
