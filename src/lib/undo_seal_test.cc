#include "lib/undo_seal.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "lib/own_files_testing.h"
#include "lib/test_folder.h"

namespace glimmet {
namespace {

namespace fs = std::filesystem;

// The key file is a regular file of 32 bytes, mode 0600.
void expect_a_key_file(const fs::path& file) {
  struct stat info {};
  ASSERT_EQ(::lstat(file.c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(info.st_size, 32);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(UndoKey, IsMadeOnceAndReadAgain) {
  TestFolder folder;
  auto key = undo_key(folder.path() / "state");
  ASSERT_TRUE(key);
  EXPECT_EQ(key->size(), 32u);
  expect_a_key_file(folder.path() / "state" / "undo-key");
  EXPECT_EQ(undo_key(folder.path() / "state"), key);
}

TEST(UndoKey, WhatIsNoKeyFileUnderItsNameIsNeverOpenedAndIsReplacedByANewKey) {
  TestFolder folder;
  // A FIFO (whose open would wait), a link to a device, a file far too large.
  fs::path fifo_state = folder.path() / "fifo";
  fs::create_directories(fifo_state);
  WatchedFifo fifo(fifo_state / "undo-key");
  ASSERT_TRUE(fifo.made());
  testing::internal::CaptureStderr();
  auto key = undo_key(fifo_state);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("glimmet: Glimmet ignored the undo key " + (fifo_state / "undo-key").native() + ": it isn’t a regular file."),
            std::string::npos);
  EXPECT_FALSE(fifo.opened());
  ASSERT_TRUE(key);
  expect_a_key_file(fifo_state / "undo-key");

  fs::path linked = folder.path() / "linked";
  fs::create_directories(linked);
  fs::create_symlink("/dev/zero", linked / "undo-key");
  ASSERT_TRUE(undo_key(linked));
  expect_a_key_file(linked / "undo-key");

  fs::path large = folder.path() / "large";
  fs::create_directories(large);
  std::ofstream{large / "undo-key"};
  // (A regular file's mode is kept when a key replaces it.)
  fs::permissions(large / "undo-key", fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_EQ(::truncate((large / "undo-key").c_str(), off_t{1} << 30), 0);
  ASSERT_TRUE(undo_key(large));
  expect_a_key_file(large / "undo-key");
}

}  // namespace
}  // namespace glimmet
