/*
 * Checks the path rule, the component-wise comparison and the scope's grants against real files
 * and links on disk. The scope tests share a fixture that builds a fresh tree under /tmp and names
 * an application-data folder and a state file inside it, so the user's own folders are not
 * touched. Scopes made in the same test share that state file, which is how one scope's grants
 * reach the next. Since a scope reads the record only when it is constructed, anything planted
 * there has to be in place first.
 */
#include "lib/fs_scope.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>

#include "lib/own_files_testing.h"

namespace glimmet {
namespace {

namespace fs = std::filesystem;

TEST(PathRule, AcceptsAbsolutePathsWithoutDotComponents) {
  // Only a component that is exactly "." or ".." fails, so "..x" and "x.." pass, as do the empty
  // components of "/a//b/". "~/a" fails for want of a leading slash, because no tilde is expanded.
  struct Case {
    const char* path;
    bool passes;
  } cases[] = {
      {"/home/u/notes.txt", true},
      {"/", true},
      {"/a//b/", true},
      {"/a/.hidden/..x/x..", true},
      {"relative/path", false},
      {"", false},
      {"./a", false},
      {"/a/./b", false},
      {"/a/../b", false},
      {"/a/..", false},
      {"/a/.", false},
      {"~/a", false},
  };
  for (const Case& c : cases) EXPECT_EQ(passes_path_rule(c.path), c.passes) << c.path;
  // The length is given because a view built from the bare literal would end at the NUL and hold
  // just "/a", which passes.
  EXPECT_FALSE(passes_path_rule(std::string_view("/a\0b", 4)));
}

TEST(PathWithin, ComparesWholeComponents) {
  EXPECT_TRUE(path_within("/a/b", "/a/b"));
  EXPECT_TRUE(path_within("/a/b/c", "/a/b"));
  // The parts are "/", "a", "bc" against "/", "a", "b" and differ at the third, whereas a plain
  // string prefix test would accept this pair.
  EXPECT_FALSE(path_within("/a/bc", "/a/b"));
  EXPECT_FALSE(path_within("/a", "/a/b"));
  EXPECT_TRUE(path_within("/anything", "/"));
}

class ScopeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/glimmet-scope-XXXXXX";
    // mkdtemp writes the name it chose over the X's, so `pattern` must be a writable array and
    // names the new folder afterwards.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    // Canonical from the start, so that expectations compare like with like.
    root_ = fs::canonical(pattern);
    // Neither folder is made here: a test that plants its own record has to create the state
    // folder first, and otherwise the first grant makes it.
    folders_ = {root_ / "data" / "se.corvel.glimmet", root_ / "state" / "se.corvel.glimmet" / "file-scope"};
    fs::create_directories(root_ / "granted" / "sub");
    fs::create_directories(root_ / "outside");
    std::ofstream(root_ / "outside" / "secret.txt") << "secret";
    std::ofstream(root_ / "granted" / "sub" / "a.txt") << "a";
  }
  // remove_all deletes links themselves and does not follow them, so what a test's links lead to
  // elsewhere is left alone.
  void TearDown() override { fs::remove_all(root_); }

  fs::path root_;
  ScopeFolders folders_;
};

TEST_F(ScopeTest, HoldsTheApplicationDataFolderEvenBeforeItExists) {
  FsScope scope(folders_);
  // Nothing below the temporary root's "data" exists, so both this path and the application-data
  // folder resolve to the real root with the missing components appended, and still compare equal
  // part by part.
  EXPECT_TRUE(scope.allows(folders_.app_data / "library.json"));
  EXPECT_TRUE(scope.allows(folders_.app_data / "deep" / "er" / "x"));
  EXPECT_FALSE(scope.allows(root_ / "data" / "other"));
  EXPECT_FALSE(scope.allows("relative"));
}

TEST_F(ScopeTest, AFolderGrantCoversEverythingBelowItAndNothingBeside) {
  FsScope scope(folders_);
  EXPECT_FALSE(scope.allows(root_ / "granted" / "sub" / "a.txt"));
  ASSERT_TRUE(scope.allow_folder((root_ / "granted").native()));
  EXPECT_TRUE(scope.allows(root_ / "granted"));
  EXPECT_TRUE(scope.allows(root_ / "granted" / "sub" / "a.txt"));
  // A path that does not exist yet is judged by its longest existing prefix, here the granted
  // folder itself.
  EXPECT_TRUE(scope.allows(root_ / "granted" / "new" / "file"));
  EXPECT_FALSE(scope.allows(root_ / "grantedx"));
  EXPECT_FALSE(scope.allows(root_ / "outside" / "secret.txt"));
  EXPECT_FALSE(scope.allow_folder("/a/../b"));
}

TEST_F(ScopeTest, AFileGrantCoversThatFileOnly) {
  FsScope scope(folders_);
  ASSERT_TRUE(scope.allow_file((root_ / "granted" / "sub" / "a.txt").native()));
  EXPECT_TRUE(scope.allows(root_ / "granted" / "sub" / "a.txt"));
  EXPECT_FALSE(scope.allows(root_ / "granted" / "sub"));
  EXPECT_FALSE(scope.allows(root_ / "granted" / "sub" / "b.txt"));
}

TEST_F(ScopeTest, ALinkInsideAGrantedFolderCannotLeadOutOfIt) {
  FsScope scope(folders_);
  scope.allow_folder((root_ / "granted").native());
  fs::create_directory_symlink(root_ / "outside", root_ / "granted" / "out");
  fs::create_symlink(root_ / "outside" / "secret.txt", root_ / "granted" / "secret-link");
  EXPECT_FALSE(scope.allows(root_ / "granted" / "out" / "secret.txt"));
  // new.txt does not exist, but the prefix "granted/out" does and resolves through the link,
  // giving "outside/new.txt", which no grant holds.
  EXPECT_FALSE(scope.allows(root_ / "granted" / "out" / "new.txt"));
  EXPECT_FALSE(scope.allows(root_ / "granted" / "secret-link"));
  // A link that stays inside is fine, and so is a granted folder reached through a link.
  fs::create_symlink(root_ / "granted" / "sub" / "a.txt", root_ / "granted" / "inner");
  EXPECT_TRUE(scope.allows(root_ / "granted" / "inner"));
  fs::create_directory_symlink(root_ / "granted", root_ / "alias");
  EXPECT_TRUE(scope.allows(root_ / "alias" / "sub" / "a.txt"));
}

TEST_F(ScopeTest, GrantsPersistAcrossRunsAndTheStateFolderIsNeverInScope) {
  {
    FsScope scope(folders_);
    scope.allow_folder((root_ / "granted").native());
    scope.allow_file((root_ / "outside" / "secret.txt").native());
  }
  // The record was written by each grant as it was made, not by the first scope's destruction.
  FsScope again(folders_);
  EXPECT_TRUE(again.allows(root_ / "granted" / "sub" / "a.txt"));
  EXPECT_TRUE(again.allows(root_ / "outside" / "secret.txt"));
  EXPECT_FALSE(again.allows(root_ / "outside" / "other.txt"));

  // Even a grant of a folder that holds it cannot reach the host's own state.
  again.allow_folder(root_.native());
  EXPECT_TRUE(again.allows(root_ / "outside" / "other.txt"));
  // The state folder is tested before the application data and the grants, so the grant of the
  // whole root is not even consulted.
  EXPECT_FALSE(again.allows(folders_.state_file));
  EXPECT_FALSE(again.allows(folders_.state_file.parent_path() / "anything"));
}

TEST_F(ScopeTest, TheStateFolderIsFoundAgainWhenItsPathLeadsElsewhere) {
  FsScope scope(folders_);
  // This grant also creates the state folder, which the rename below needs.
  scope.allow_folder(root_.native());
  fs::path state = folders_.state_file.parent_path();
  // The first look resolves the state folder and keeps its device and inode; the second is
  // answered from that.
  for (int twice = 0; twice < 2; ++twice) EXPECT_FALSE(scope.allows(state / "file-scope"));
  // The state folder's path now leads, through a link, to another folder: that one is refused,
  // the one it led to before is an ordinary folder of the grant.
  fs::create_directories(root_ / "elsewhere");
  fs::rename(state, root_ / "before");
  // stat follows the link to a folder with another inode, so the kept path no longer matches and
  // is resolved again.
  fs::create_directory_symlink(root_ / "elsewhere", state);
  EXPECT_FALSE(scope.allows(root_ / "elsewhere" / "file-scope"));
  EXPECT_FALSE(scope.reach(root_ / "elsewhere" / "file-scope").allowed());
  EXPECT_TRUE(scope.allows(root_ / "before" / "file-scope"));
  // And a link that leads out of a granted folder is refused on every look, not only the first.
  FsScope narrow(folders_);
  // The state path now leads to "elsewhere", which holds no record, so this scope starts without
  // the earlier grant of the whole root, which would have let "outside" through.
  narrow.allow_folder((root_ / "granted").native());
  fs::create_directory_symlink(root_ / "outside", root_ / "granted" / "out");
  for (int twice = 0; twice < 2; ++twice) {
    EXPECT_FALSE(narrow.reach(root_ / "granted" / "out" / "secret.txt").allowed());
    EXPECT_TRUE(narrow.reach(root_ / "granted" / "sub" / "a.txt").allowed());
  }
}

TEST_F(ScopeTest, ABrokenStateFileGrantsNothing) {
  fs::create_directories(folders_.state_file.parent_path());
  // Each line is skipped for a different reason: a relative path, a ".." component, no tab, and an
  // unknown kind before a path that would pass the rule.
  std::ofstream(folders_.state_file) << "folder\trelative\nfile\t/a/../etc\nnonsense\n"
                                     << "dir\t" << root_.native() << "\n";
  FsScope scope(folders_);
  EXPECT_FALSE(scope.allows(root_ / "outside" / "secret.txt"));
  EXPECT_FALSE(scope.allows("/etc"));
}

TEST_F(ScopeTest, ARecordOfGrantsThatIsAFifoIsNeverOpenedAndTheScopeStartsEmpty) {
  fs::create_directories(folders_.state_file.parent_path());
  WatchedFifo fifo(folders_.state_file);
  ASSERT_TRUE(fifo.made());
  // The message is written during construction, so the capture has to start before the scope
  // exists.
  testing::internal::CaptureStderr();
  {
    FsScope scope(folders_);
    EXPECT_FALSE(scope.allows(root_ / "granted" / "sub" / "a.txt"));
    EXPECT_TRUE(scope.allows(folders_.app_data / "library.json"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "glimmet: Glimmet ignored the record of granted folders " + folders_.state_file.native() + ": it isn’t a regular file.\n");
    EXPECT_FALSE(fifo.opened());
    // The next grant replaces it with a record of its own, which the next start reads.
    scope.allow_folder((root_ / "granted").native());
  }
  // symlink_status looks at the entry itself; a plain status would also accept a link to a regular
  // file.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folders_.state_file)));
  FsScope again(folders_);
  EXPECT_TRUE(again.allows(root_ / "granted" / "sub" / "a.txt"));
}

TEST_F(ScopeTest, ARecordOfGrantsThatIsALinkToADeviceOrTooLargeIsIgnored) {
  fs::create_directories(folders_.state_file.parent_path());
  fs::create_symlink("/dev/zero", folders_.state_file);
  testing::internal::CaptureStderr();
  FsScope linked(folders_);
  EXPECT_NE(testing::internal::GetCapturedStderr().find(": it isn’t a regular file."), std::string::npos);
  EXPECT_FALSE(linked.allows(root_ / "granted" / "sub" / "a.txt"));

  // The link has to go first, or the stream below would write through it to the device.
  fs::remove(folders_.state_file);
  std::ofstream(folders_.state_file) << "folder\t" << (root_ / "granted").native() << "\n";
  // Extends the file with zero bytes to one byte over the limit, 16777217, leaving its valid first
  // line intact. The grant is still refused below, so an oversized record is dropped whole and not
  // read up to the limit.
  ASSERT_EQ(::truncate(folders_.state_file.c_str(), static_cast<off_t>(kScopeRecordLimit + 1)), 0);
  testing::internal::CaptureStderr();
  FsScope large(folders_);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "glimmet: Glimmet ignored the record of granted folders " + folders_.state_file.native() +
                                                        ": it is over " + std::to_string(kScopeRecordLimit) + " bytes.\n");
  EXPECT_FALSE(large.allows(root_ / "granted" / "sub" / "a.txt"));
}

}  // namespace
}  // namespace glimmet
