#include "lib/guarded_write.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <fstream>
#include <set>
#include <sstream>

#include "lib/test_folder.h"

namespace glimmet {
namespace {

namespace fs = std::filesystem;

std::string get(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

class GuardedWriteTest : public ::testing::Test {
 protected:
  GuardedWriteTest()
      : scope_(ScopeFolders{folder_.path() / "data", folder_.path() / "state" / "file-scope"}) {
    fs::create_directories(folder_.path() / "data");
  }
  fs::path library() const { return folder_.path() / "data" / "library.json"; }

  TestFolder folder_;
  FsScope scope_;
};

TEST_F(GuardedWriteTest, WritesOnlyOverTheFileItWasMadeFrom) {
  const std::string path = library().native();
  const Json none;
  // No file yet: only a write made from no file goes ahead.
  EXPECT_EQ(write_text_file_if_unchanged(scope_, path, "one", Json(sha256_hex(""))).value, Json(false));
  EXPECT_FALSE(fs::exists(library()));
  EXPECT_EQ(write_text_file_if_unchanged(scope_, path, "one", none).value, Json(true));
  EXPECT_EQ(get(library()), "one");
  // Now a write made from no file, or from another text, is refused and writes nothing.
  EXPECT_EQ(write_text_file_if_unchanged(scope_, path, "two", none).value, Json(false));
  EXPECT_EQ(write_text_file_if_unchanged(scope_, path, "two", Json(sha256_hex("zero"))).value, Json(false));
  EXPECT_EQ(get(library()), "one");
  EXPECT_EQ(write_text_file_if_unchanged(scope_, path, "two", Json(sha256_hex("one"))).value, Json(true));
  EXPECT_EQ(get(library()), "two");
  // The lock file stays beside it; no temporary file does.
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(library().parent_path())) names.insert(entry.path().filename());
  EXPECT_EQ(names, (std::set<std::string>{"library.json", ".library.json.lock"}));
}

TEST_F(GuardedWriteTest, RefusesWhatTheWriteCommandRefuses) {
  struct Case {
    std::string path;
    Json was;
    std::string sentence;
  } cases[] = {
      {library().native(), Json("ABC"), "The file’s expected digest isn’t valid"},
      {library().native(), Json(5), "The file’s expected digest isn’t valid"},
      {library().native(), Json(std::string(64, 'A')), "The file’s expected digest isn’t valid"},
      {"library.json", Json(), "Glimmet won’t write to library.json"},
      {(folder_.path() / "data" / ".." / "x").native(), Json(), "Glimmet won’t write to " + (folder_.path() / "data" / ".." / "x").native()},
      {(folder_.path() / "elsewhere.json").native(), Json(), "Glimmet isn’t allowed to write " + (folder_.path() / "elsewhere.json").native()},
  };
  for (const Case& c : cases) {
    Answer answer = write_text_file_if_unchanged(scope_, c.path, "x", c.was);
    EXPECT_FALSE(answer.ok) << c.path;
    EXPECT_EQ(answer.error, c.sentence) << c.path;
  }
  EXPECT_FALSE(fs::exists(library()));
}

TEST_F(GuardedWriteTest, GivesUpWhileAnotherHoldsTheLock) {
  // Another program in the middle of its write holds the lock file's lock.
  int held = ::open((folder_.path() / "data" / ".library.json.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(held, 0);
  pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    int fd = ::open((folder_.path() / "data" / ".library.json.lock").c_str(), O_RDWR | O_CLOEXEC);
    ::flock(fd, LOCK_EX);
    ::pause();
    _exit(0);
  }
  // Until the child holds the lock.
  for (;;) {
    int probe = ::open((folder_.path() / "data" / ".library.json.lock").c_str(), O_RDWR | O_CLOEXEC);
    bool free = ::flock(probe, LOCK_EX | LOCK_NB) == 0;
    ::close(probe);
    if (!free) break;
    usleep(1000);
  }
  Answer answer = write_text_file_if_unchanged(scope_, library().native(), "x", Json(), std::chrono::milliseconds(50));
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.error, "Another Glimmet is still writing " + library().native());
  EXPECT_FALSE(fs::exists(library()));
  ::kill(holder, SIGKILL);
  int status = 0;
  waitpid(holder, &status, 0);
  ::close(held);
  // Its lock went with it.
  EXPECT_EQ(write_text_file_if_unchanged(scope_, library().native(), "x", Json()).value, Json(true));
}

// Programs that each read the file, add a line and write it back only over what they read,
// reading again whenever another got there first: every line of every program is kept.
TEST_F(GuardedWriteTest, RacingWritersLoseNothing) {
  constexpr int kWriters = 4;
  constexpr int kLines = 40;
  const std::string path = library().native();
  std::vector<pid_t> writers;
  for (int w = 0; w < kWriters; w++) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid > 0) {
      writers.push_back(pid);
      continue;
    }
    bool ok = true;
    for (int line = 0; line < kLines && ok; line++) {
      for (;;) {
        bool exists = fs::exists(library());
        std::string text = exists ? get(library()) : "";
        Answer answer = write_text_file_if_unchanged(scope_, path, text + std::to_string(w) + "." + std::to_string(line) + "\n",
                                                     exists ? Json(sha256_hex(text)) : Json());
        if (!answer.ok) ok = false;
        if (!answer.ok || answer.value == Json(true)) break;
      }
    }
    _exit(ok ? 0 : 1);
  }
  for (pid_t pid : writers) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::istringstream lines(get(library()));
  std::set<std::string> kept;
  for (std::string line; std::getline(lines, line);) kept.insert(line);
  EXPECT_EQ(kept.size(), std::size_t{kWriters * kLines});
}

}  // namespace
}  // namespace glimmet
