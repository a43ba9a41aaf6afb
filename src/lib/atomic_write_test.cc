/*
 * Exercises whole-file replacement on a real disk: the disk tests prepare a folder, call
 * `write_atomically`, then compare its answer, the target's content or mode, and what else lies in
 * the folder. An empty answer means success, and error texts are matched exactly. Two tests need
 * no folder, since they only build temporary names and recognise them. The staged half of the
 * interface isn't exercised here.
 */
#include "lib/atomic_write.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace glimmet {
namespace {

namespace fs = std::filesystem;

class AtomicWriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the X's in place, so this must be a writable array, and `dir_` is set only
    // afterwards.
    char pattern[] = "/tmp/glimmet-atomic-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir_);
  }

  static void put(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }
  static std::string get(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
  }
  // The span borrows the string's memory: a literal passed inside a call lives until that call
  // ends, but a span stored from one would dangle.
  static std::span<const std::uint8_t> bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
  }
  static mode_t mode_of(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_mode & 07777;
  }
  // Every entry of the folder but the named ones: temporary files left behind show up here.
  std::vector<std::string> others(std::initializer_list<std::string> known) const {
    std::vector<std::string> rest;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      std::string name = entry.path().filename();
      if (std::find(known.begin(), known.end(), name) == known.end()) rest.push_back(name);
    }
    return rest;
  }

  fs::path dir_;
};

TEST(TemporaryName, FollowsTheFormAndFitsTheNameLimit) {
  EXPECT_EQ(temporary_name("notes.txt", 0), ".notes.txt.0.glimmet-tmp");
  EXPECT_EQ(temporary_name("a", 0x9E3779B9), ".a.9e3779b9.glimmet-tmp");
  // All 128 bits set gives 32 hex digits, so the dots, digits and suffix take 2 + 32 + 12 = 46
  // bytes and leave 209 for the target's name.
  uint128 big = ~static_cast<uint128>(0);
  std::string name = temporary_name(std::string(255, 'x'), big);
  EXPECT_EQ(name.size(), 255u);
  EXPECT_TRUE(name.ends_with(".ffffffffffffffffffffffffffffffff.glimmet-tmp"));
  // A cut never splits a UTF-8 character: "é" is two bytes.
  std::string accented;
  // 254 bytes again get 209, but byte 209 is the second half of an "é", so the cut backs up to 208
  // and the whole name is 254 bytes, not 255.
  for (int i = 0; i < 127; ++i) accented += "é";
  std::string cut = temporary_name(accented, big);
  EXPECT_LE(cut.size(), 255u);
  std::string kept = cut.substr(1, cut.find(".ffff") - 1);
  EXPECT_EQ(kept.size() % 2, 0u);
}

TEST_F(AtomicWriteTest, CreatesANewFileWithTheDefaultMode) {
  fs::path target = dir_ / "new.txt";
  EXPECT_EQ(write_atomically(dir_, "new.txt", bytes("hello")), std::nullopt);
  EXPECT_EQ(get(target), "hello");
  // umask returns the old mask only while setting a new one, so the old one is put back at once. A
  // mask of 022 makes the expected mode 0644.
  mode_t mask = ::umask(022);
  ::umask(mask);
  EXPECT_EQ(mode_of(target), 0666 & ~mask);
  EXPECT_TRUE(others({"new.txt"}).empty());
}

TEST_F(AtomicWriteTest, ReplacesContentAndKeepsTheMode) {
  fs::path target = dir_ / "script.sh";
  // Longer than the new text, so a leftover tail would show if the file were overwritten in place.
  put(target, "old content that is longer");
  // Execute bits never come from a new file's mode, so 0750 can only have been carried over from
  // the old file.
  ASSERT_EQ(::chmod(target.c_str(), 0750), 0);
  EXPECT_EQ(write_atomically(dir_, "script.sh", bytes("new")), std::nullopt);
  EXPECT_EQ(get(target), "new");
  EXPECT_EQ(mode_of(target), 0750u);
  EXPECT_TRUE(others({"script.sh"}).empty());
}

TEST_F(AtomicWriteTest, RefusesAReadOnlyTargetAndLeavesNothingBehind) {
  fs::path target = dir_ / "locked.txt";
  put(target, "keep me");
  ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
  EXPECT_EQ(write_atomically(dir_, "locked.txt", bytes("lost")),
            "Permission denied (os error 13)");
  EXPECT_EQ(get(target), "keep me");
  // The temporary file is created before the old file is judged, so the refusal has to remove it.
  EXPECT_TRUE(others({"locked.txt"}).empty());
}

TEST_F(AtomicWriteTest, AFailedRenameRemovesTheTemporaryFile) {
  // A folder in the target's place: the rename fails, the folder stays, no temp file is left.
  fs::create_directory(dir_ / "taken");
  // A folder is not a regular file, so it passes the read-only check and only the rename at the
  // end fails.
  EXPECT_EQ(write_atomically(dir_, "taken", bytes("x")),
            "Is a directory (os error 21)");
  EXPECT_TRUE(fs::is_directory(dir_ / "taken"));
  EXPECT_TRUE(others({"taken"}).empty());
}

TEST_F(AtomicWriteTest, AnUnwritableFolderAnswersTheSystemsMessage) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes anywhere";
  fs::path sub = dir_ / "closed";
  fs::create_directory(sub);
  ::chmod(sub.c_str(), 0555);
  EXPECT_EQ(write_atomically(sub, "a.txt", bytes("x")),
            "Permission denied (os error 13)");
  ::chmod(sub.c_str(), 0755);
  EXPECT_TRUE(fs::is_empty(sub));
}

TEST_F(AtomicWriteTest, SixteenTakenNamesGiveUp) {
  uint128 seed = 12345;
  for (int n = 0; n < 16; ++n) {
    // Repeats the writer's own sequence of seed plus n times the step; the first number, 12345, is
    // 3039 in hexadecimal.
    put(dir_ / temporary_name("t.txt", seed + static_cast<uint128>(n) * 0x9E3779B9), "");
  }
  EXPECT_EQ(write_atomically(dir_, "t.txt", bytes("x"), {seed, {}}),
            "no free name for a temporary file");
  EXPECT_FALSE(fs::exists(dir_ / "t.txt"));
  // Giving up must not delete the files that hold the names, as this write made none of them.
  EXPECT_EQ(others({}).size(), 16u);
  // With the fifteenth taken too but the sixteenth free, the write still succeeds.
  fs::remove(dir_ / temporary_name("t.txt", seed + 15 * static_cast<uint128>(0x9E3779B9)));
  EXPECT_EQ(write_atomically(dir_, "t.txt", bytes("x"), {seed, {}}), std::nullopt);
  EXPECT_EQ(get(dir_ / "t.txt"), "x");
}

TEST_F(AtomicWriteTest, ALongTargetNameStillGetsATemporaryFile) {
  // The name is legal for the target, but the temporary form adds at least 15 bytes and passes
  // 255, so only the temporary name is cut.
  std::string name(250, 'n');
  EXPECT_EQ(write_atomically(dir_, name, bytes("long")), std::nullopt);
  EXPECT_EQ(get(dir_ / name), "long");
  EXPECT_TRUE(others({name}).empty());
}

TEST_F(AtomicWriteTest, TheTemporaryFileIsPrivateUntilItGetsTheTargetsMode) {
  fs::path target = dir_ / "open.txt";
  put(target, "x");
  ::chmod(target.c_str(), 0644);
  mode_t seen = 0;
  fs::path temp;
  AtomicWriteOptions options;
  // Runs inside the write, before any content or the final mode is applied, which is the only
  // moment the 0600 can be seen.
  options.on_created = [&](const std::string& name) {
    temp = dir_ / name;
    seen = mode_of(temp);
  };
  EXPECT_EQ(write_atomically(dir_, "open.txt", bytes("y"), options), std::nullopt);
  EXPECT_EQ(seen, 0600u);
  EXPECT_TRUE(temp.filename().string().starts_with(".open.txt."));
  EXPECT_TRUE(temp.filename().string().ends_with(".glimmet-tmp"));
  EXPECT_EQ(mode_of(target), 0644u);
  EXPECT_FALSE(fs::exists(temp));
}

TEST(AtomicWrite, KnowsItsTemporaryNames) {
  EXPECT_TRUE(is_temporary_name(temporary_name("library.json", 0x1f2e)));
  EXPECT_TRUE(is_temporary_name(temporary_name(std::string(300, 'x'), 7)));
  EXPECT_TRUE(is_temporary_name(".a.b.c.0.glimmet-tmp"));
  // In turn: no name at all, an empty name, no digits, an upper-case digit, no leading dot, text
  // after the suffix, and a letter beyond f.
  for (const char* name : {"library.json", ".glimmet-tmp", "..1.glimmet-tmp", ".a..glimmet-tmp", ".a.1F.glimmet-tmp", "a.1.glimmet-tmp",
                           ".a.1.glimmet-tmp.x", ".a.g.glimmet-tmp"}) {
    EXPECT_FALSE(is_temporary_name(name)) << name;
  }
}

}  // namespace
}  // namespace glimmet
