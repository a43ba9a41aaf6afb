/*
 * Checks both listings against real folders on disk: each test builds a tree under a granted root,
 * calls a listing with the fixture's scope and reads the JSON it answers. The scope is made first
 * and then granted that root alone, so paths beside or above it serve to test refusals. Results
 * are compared through a map or a sorted list, because a folder gives its entries in no fixed
 * order.
 */
#include "lib/folder_listing.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "lib/test_folder.h"

namespace glimmet {
namespace {

namespace fs = std::filesystem;

class FolderListingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scope_ = std::make_unique<FsScope>(ScopeFolders{dir_.path() / "data", dir_.path() / "state" / "file-scope"});
    fs::create_directories(root());
    fs::create_directories(dir_.path() / "outside");
    scope_->allow_folder(root().native());
  }

  fs::path root() const { return dir_.path() / "granted"; }
  // Makes the parent folders on the way, so one call can build a nested path.
  void put(const std::string& relative, const std::string& text) const {
    fs::create_directories((root() / relative).parent_path());
    std::ofstream(root() / relative, std::ios::binary) << text;
  }
  static void expect_fail(const Answer& answer, const std::string& sentence) {
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.error, sentence);
  }
  static void expect_ok(const Answer& answer) { EXPECT_TRUE(answer.ok) << answer.error; }

  // Declared before `scope_`, so it is built first and outlives the scope, whose paths lie below
  // it.
  TestFolder dir_;
  std::unique_ptr<FsScope> scope_;
};

TEST_F(FolderListingTest, ListingsSayWhatEachEntryIsAndStopAtTheBound) {
  fs::create_directory(root() / "dir");
  put("file", "");
  fs::create_symlink(root() / "file", root() / "link");
  Answer all = fs_read_dir(*scope_, root().native());
  expect_ok(all);
  EXPECT_FALSE(all.value["truncated"].get<bool>());
  std::map<std::string, char> kind_of;
  for (std::size_t i = 0; i < all.value["names"].size(); ++i) {
    // The two lists run in parallel: letter i of `kinds` belongs to name i.
    kind_of[all.value["names"][i]] = all.value["kinds"].get<std::string>()[i];
  }
  EXPECT_EQ(kind_of, (std::map<std::string, char>{{"dir", 'd'}, {"file", 'f'}, {"link", 'l'}}));

  // With three entries and a limit of 2, the third one sets `truncated` and ends the listing
  // without an error. Which two were kept depends on the folder's order, so only the counts are
  // checked.
  Answer bounded = fs_read_dir(*scope_, root().native(), 2);
  EXPECT_EQ(bounded.value["names"].size(), 2u);
  EXPECT_EQ(bounded.value["kinds"].get<std::string>().size(), 2u);
  EXPECT_TRUE(bounded.value["truncated"].get<bool>());

  std::string outside = (dir_.path() / "outside").native();
  expect_fail(fs_read_dir(*scope_, outside), "Glimmet isn’t allowed to list " + outside);
}

TEST_F(FolderListingTest, ListsAWholeTreeInOneWalkHoweverDeep) {
  put("a.txt", "a");
  put("sub/b.txt", "b");
  put("sub/.b.txt.1f.glimmet-tmp", "cut short");
  put("node_modules/x.js", "left out");
  put(".glimmet-backups/run/a.txt", "never listed");
  put("sub/.glimmet-backups/c.txt", "not a backup, and not listed either");
  fs::create_symlink(root() / "sub", root() / "link");
  put("bad-\xFE/in.txt", "not reachable by a UTF-8 path");
  // A chain of 1,000 folders, one file at its foot, made a folder at a time (the path is longer
  // than a path may be), and a folder beside its head, entered after the chain.
  int at = ::open(root().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(at, 0);
  // Far more levels than the 64 frames the walk keeps open: at the 65th it closes the root's
  // frame, which it must reopen to enter any folder still left there.
  for (int depth = 0; depth < 1000; ++depth) {
    ASSERT_EQ(::mkdirat(at, "d", 0755), 0);
    int next = ::openat(at, "d", O_RDONLY | O_DIRECTORY);
    ::close(at);
    at = next;
  }
  int foot = ::openat(at, "foot.txt", O_WRONLY | O_CREAT, 0644);
  ::close(foot);
  ::close(at);
  put("e/after.txt", "e");

  Answer answer = fs_read_tree(*scope_, root().native(), {"node_modules"});
  ASSERT_TRUE(answer.ok) << answer.error;
  std::vector<std::string> paths = answer.value["paths"].get<std::vector<std::string>>();
  std::string deep;
  for (int depth = 0; depth < 1000; ++depth) deep += "d/";
  std::vector<std::string> sorted = paths;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<std::string>{"a.txt", deep + "foot.txt", "e/after.txt", "sub/b.txt"}));
  // `sizes` follows the order of `paths`, so the index comes from the unsorted list.
  EXPECT_EQ(answer.value["sizes"][std::find(paths.begin(), paths.end(), "a.txt") - paths.begin()], 1);
  EXPECT_EQ(answer.value["leftovers"], (Json{"sub/.b.txt.1f.glimmet-tmp"}));
  // Only a backups folder directly in the root sets this; the one in `sub` is passed over
  // silently.
  EXPECT_EQ(answer.value["backups"], true);
  // The folder with the invalid byte; skipped folders and backups don't count.
  EXPECT_EQ(answer.value["unreadable"], 1);
  EXPECT_EQ(answer.value["truncated"], false);

  // A bound on the files; a root outside the scope is refused.
  Answer bounded = fs_read_tree(*scope_, root().native(), {}, 2);
  // Nothing is skipped here, so five files qualify for two places.
  ASSERT_TRUE(bounded.ok) << bounded.error;
  EXPECT_EQ(bounded.value["truncated"], true);
  EXPECT_EQ(bounded.value["paths"].size(), 2u);
  EXPECT_FALSE(fs_read_tree(*scope_, dir_.path().native(), {}).ok);
}

}  // namespace
}  // namespace glimmet
