#include "lib/own_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include "lib/own_files_testing.h"
#include "lib/test_folder.h"

namespace glimmet {
namespace {

namespace fs = std::filesystem;

// A file of `size` bytes that takes no room on the disk.
fs::path sparse_file(const fs::path& path, std::uint64_t size) {
  std::ofstream{path};
  EXPECT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0);
  return path;
}

TEST(OwnFiles, ReadsARegularFileWholeWithinItsBound) {
  TestFolder folder;
  auto file = folder.write("record", "folder\t/home/u\n");
  Read read = read_own_file(file, 64);
  EXPECT_FALSE(failed(read));
  EXPECT_EQ(read.bytes, "folder\t/home/u\n");
  EXPECT_EQ(read.info.st_size, 15);
}

TEST(OwnFiles, AMissingFileIsNoneAndNothingIsSaid) {
  TestFolder folder;
  Read read = read_own_file(folder.path() / "none", 64);
  EXPECT_EQ(read.error, ENOENT);
  testing::internal::CaptureStderr();
  note_ignored("the record", folder.path() / "none", read, 64);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(OwnFiles, NeverOpensAFifo) {
  TestFolder folder;
  WatchedFifo fifo(folder.path() / "record");
  ASSERT_TRUE(fifo.made());
  for (OwnLinks links : {OwnLinks::refuse, OwnLinks::follow}) {
    Read read = read_own_file(folder.path() / "record", 64, links);
    EXPECT_EQ(read.error, EINVAL);
    EXPECT_EQ(open_own_file(folder.path() / "record", links), -EINVAL);
  }
  EXPECT_FALSE(fifo.opened());
}

TEST(OwnFiles, NeverReadsALinkToADevice) {
  TestFolder folder;
  fs::create_symlink("/dev/zero", folder.path() / "record");
  // Refused as a link, or, followed, as a device: no byte of it is read.
  for (OwnLinks links : {OwnLinks::refuse, OwnLinks::follow}) {
    Read read = read_own_file(folder.path() / "record", 1 << 20, links);
    EXPECT_EQ(read.error, EINVAL);
    EXPECT_TRUE(read.bytes.empty());
  }
}

TEST(OwnFiles, FollowsALinkToARegularFileOnlyWhenAsked) {
  TestFolder folder;
  auto target = folder.write("release", "JAVA_VERSION=\"17\"\n");
  fs::create_symlink(target, folder.path() / "link");
  EXPECT_EQ(read_own_file(folder.path() / "link", 64).error, EINVAL);
  EXPECT_EQ(read_own_file(folder.path() / "link", 64, OwnLinks::follow).bytes, "JAVA_VERSION=\"17\"\n");
}

TEST(OwnFiles, LeavesAFileOverItsBoundUnread) {
  TestFolder folder;
  auto file = sparse_file(folder.path() / "record", (std::uint64_t{1} << 30) + 1);
  Read read = read_own_file(file, std::uint64_t{1} << 30);
  EXPECT_TRUE(read.too_large);
  EXPECT_TRUE(failed(read));
  EXPECT_TRUE(read.bytes.empty());
  EXPECT_EQ(read_own_file(folder.write("small", "12345"), 4).too_large, true);
  EXPECT_EQ(read_own_file(folder.path() / "small", 5).bytes, "12345");
}

TEST(OwnFiles, AFolderIsNoFile) {
  TestFolder folder;
  EXPECT_EQ(read_own_file(folder.path(), 64).error, EISDIR);
}

TEST(OwnFiles, SaysInOneSentenceWhyAFileIsIgnored) {
  Read fifo;
  fifo.error = EINVAL;
  EXPECT_EQ(ignored_text("the record of granted folders", "/s/file-scope", fifo, 16),
            "Glimmet ignored the record of granted folders /s/file-scope: it isn’t a regular file.");
  Read large;
  large.too_large = true;
  EXPECT_EQ(ignored_text("the undo key", "/s/undo-key", large, 32), "Glimmet ignored the undo key /s/undo-key: it is over 32 bytes.");
  Read denied;
  denied.error = EACCES;
  EXPECT_EQ(ignored_text("the undo key", "/s/undo-key", denied, 32),
            "Glimmet ignored the undo key /s/undo-key: Permission denied (os error 13).");
  testing::internal::CaptureStderr();
  note_ignored("the record of granted folders", "/s/file-scope", fifo, 16);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "glimmet: Glimmet ignored the record of granted folders /s/file-scope: it isn’t a regular file.\n");
}

}  // namespace
}  // namespace glimmet
