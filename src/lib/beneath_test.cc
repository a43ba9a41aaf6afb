/*
 * Exercises the path-opening functions against a small tree of real files and symbolic links, some
 * staying beneath the folder top and others leading to its sibling out. The fixture picks one way
 * of resolving, builds the tree and holds top open as a descriptor, which the beneath calls start
 * from. Cases compare file contents or negated error numbers, then look at the tree itself to see
 * that a refused request made nothing.
 */
#include "lib/beneath.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "lib/test_folder.h"

namespace glimmet {
namespace {

namespace fs = std::filesystem;

// Every case runs through openat2 and through the walk used where the kernel lacks it: the two
// must agree.
class BeneathTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    // The setting is shared by the whole process, so the earlier value is kept for TearDown to put
    // back; otherwise one parameter's choice would carry over into later tests.
    was_ = use_openat2(GetParam());
    folder_.write("top/in/f.txt", "inside");
    folder_.write("out/f.txt", "outside");
    const fs::path top = folder_.path() / "top";
    fs::create_symlink("in/f.txt", top / "rel-file");
    fs::create_symlink(top / "in" / "f.txt", top / "abs-file");
    fs::create_directory_symlink("in", top / "rel-dir");
    fs::create_directory_symlink("../out", top / "up-and-out");
    fs::create_directory_symlink("rel-dir", top / "chain");
    fs::create_directory_symlink("in/../../out", top / "dotdot-out");
    fs::create_directory_symlink("in/..", top / "dotdot-back");
    fs::create_symlink("loop-b", top / "loop-a");
    fs::create_symlink("loop-a", top / "loop-b");
    fs::create_symlink("/proc/self/root", top / "magic");
    dir_ = Fd(::open(top.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(dir_);
  }
  void TearDown() override { use_openat2(was_); }

  // What opening `relative` for reading gives: the file's first bytes, or minus the error.
  std::string read(const char* relative) const {
    int fd = open_beneath(dir_.get(), relative, O_RDONLY);
    // The error becomes text so that one string can hold either outcome: "inside" for a file
    // reached, or the negated error number for a refusal.
    if (fd < 0) return std::to_string(fd);
    Fd held(fd);
    char buffer[16] = {};
    ssize_t n = ::read(held.get(), buffer, sizeof buffer - 1);
    return n >= 0 ? std::string(buffer, static_cast<std::size_t>(n)) : "read failed";
  }

  TestFolder folder_;
  // Declared after folder_, so it is destroyed, and the descriptor closed, before folder_ is.
  Fd dir_;
  bool was_ = true;
};

TEST_P(BeneathTest, FollowsLinksOnlyWhileTheyStayBeneath) {
  // The ".." cases turn on depth: "in/.." comes back to top and is allowed, while "in/../../out"
  // takes a second ".." when already at top and answers EXDEV, even though out/f.txt exists.
  struct Case {
    const char* relative;
    std::string answer;
  } cases[] = {
      {"in/f.txt", "inside"},
      {"rel-file", "inside"},
      {"rel-dir/f.txt", "inside"},
      {"chain/f.txt", "inside"},
      {"dotdot-back/in/f.txt", "inside"},
      {"abs-file", std::to_string(-EXDEV)},        // an absolute link leads out by definition
      {"up-and-out/f.txt", std::to_string(-EXDEV)},
      {"dotdot-out/f.txt", std::to_string(-EXDEV)},
      {"in/../../out/f.txt", std::to_string(-EXDEV)},
      {"/etc/hostname", std::to_string(-EXDEV)},
      {"magic/etc/hostname", std::to_string(-EXDEV)},
      {"loop-a", std::to_string(-ELOOP)},
      {"missing/f.txt", std::to_string(-ENOENT)},
      {"in/f.txt/x", std::to_string(-ENOTDIR)},
  };
  for (const Case& c : cases) EXPECT_EQ(read(c.relative), c.answer) << c.relative;
}

TEST_P(BeneathTest, OpensTheFolderItselfAndRefusesLinksWhereNoneMayBe) {
  int self = open_beneath(dir_.get(), "", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(self, 0);
  EXPECT_EQ(descriptor_path(self), (folder_.path() / "top").native());
  ::close(self);

  const fs::path top = folder_.path() / "top";
  int plain = open_without_links((top / "in" / "f.txt").native(), O_RDONLY);
  EXPECT_GE(plain, 0);
  if (plain >= 0) ::close(plain);
  EXPECT_EQ(open_without_links((top / "rel-dir" / "f.txt").native(), O_RDONLY), -ELOOP);
  EXPECT_EQ(open_without_links((top / "rel-file").native(), O_RDONLY), -ELOOP);
  // open_beneath follows links, but O_NOFOLLOW still refuses one as the last component.
  EXPECT_EQ(open_beneath(dir_.get(), "rel-file", O_RDONLY | O_NOFOLLOW), -ELOOP);
  // An exclusive create counts the link itself as an existing name, so the answer is EEXIST rather
  // than ELOOP.
  EXPECT_EQ(open_beneath(dir_.get(), "rel-file", O_WRONLY | O_CREAT | O_EXCL, 0600), -EEXIST);
}

TEST_P(BeneathTest, MakesMissingFoldersWithoutLeavingThroughALink) {
  int made = make_folders_beneath(dir_.get(), "in/new/deeper");
  ASSERT_GE(made, 0);
  EXPECT_EQ(descriptor_path(made), (folder_.path() / "top" / "in" / "new" / "deeper").native());
  ::close(made);
  // The link resolves to "in/new/deeper", which the call above made, so existing folders are
  // simply opened.
  int again = make_folders_beneath(dir_.get(), "rel-dir/new/deeper");
  EXPECT_GE(again, 0);
  if (again >= 0) ::close(again);
  EXPECT_EQ(make_folders_beneath(dir_.get(), "up-and-out/made"), -EXDEV);
  EXPECT_FALSE(fs::exists(folder_.path() / "out" / "made"));

  int root = open_without_links((folder_.path() / "fresh" / "a" / "b").native(), O_PATH | O_DIRECTORY, true);
  EXPECT_GE(root, 0);
  if (root >= 0) ::close(root);
  EXPECT_TRUE(fs::is_directory(folder_.path() / "fresh" / "a" / "b"));
  // Here no link is followed at all, so the walk stops at "up-and-out" with ELOOP before it
  // reaches "made".
  EXPECT_EQ(open_without_links((folder_.path() / "top" / "up-and-out" / "made").native(), O_PATH | O_DIRECTORY, true),
            -ELOOP);
  EXPECT_FALSE(fs::exists(folder_.path() / "out" / "made"));
}

TEST_P(BeneathTest, MakesNothingWhenTheWholePathWouldNotBeMade) {
  const fs::path top = folder_.path() / "top";
  // While checking, "new" is only counted as a folder to make, the first ".." takes it off again,
  // and the second would leave top.
  fs::create_directory_symlink("new/../../out/made", top / "away");
  // One byte over the 255 a name may have; it sits below "new" so that the failure comes after a
  // folder that would need making.
  std::string long_name(256, 'n');
  struct Case {
    std::string relative;
    std::size_t longest;
    int answer;
  } cases[] = {
      {"away", std::string_view::npos, -EXDEV},                       // made "new" first, before
      {"in/new/" + long_name + "/x", std::string_view::npos, -ENAMETOOLONG},
      {"in/new/deeper", 12, -ENAMETOOLONG},                           // "in/new/deeper" is 13 bytes
      {"in/f.txt/new", std::string_view::npos, -ENOTDIR},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(make_folders_beneath(dir_.get(), c.relative, c.longest), c.answer) << c.relative;
    EXPECT_FALSE(fs::exists(top / "new")) << c.relative;
    EXPECT_FALSE(fs::exists(top / "in" / "new")) << c.relative;
    EXPECT_FALSE(fs::exists(folder_.path() / "out" / "made")) << c.relative;
  }
  // The limit is inclusive: 13 bytes pass where 12 failed above.
  int made = make_folders_beneath(dir_.get(), "in/new/deeper", 13);
  EXPECT_GE(made, 0);
  if (made >= 0) ::close(made);
}

// Where the kernel lacks openat2, the "openat2" run falls back to the walk after ENOSYS.
INSTANTIATE_TEST_SUITE_P(Openat2AndWalk, BeneathTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "openat2" : "walk"; });

}  // namespace
}  // namespace glimmet
