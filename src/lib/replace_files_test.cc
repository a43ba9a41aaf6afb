#include "lib/folder_files.h"
#include "lib/folder_files_testing.h"
#include "lib/versioned_read.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>


namespace glimmet {
namespace {

namespace fs = std::filesystem;

TEST_F(FolderFilesTest, ReplacesWhatIsAsReadKeepingCopiesAndLeavesChangedFilesAlone) {
  put("a.txt", "cat one");
  put("sub/b.txt", "cat two");
  put("c.txt", "\xEF\xBB\xBF" "cat three");
  put("d.txt", "cat four, edited since it was read");
  Json files{change("a.txt", "cat one", "dog one", true), change("sub/b.txt", "cat two", "dog two", true),
             change("c.txt", "cat three", "dog three", true), change("d.txt", "cat four", "dog four", true)};
  // c.txt was read with its byte-order mark.
  files[2]["version"] = content_version("\xEF\xBB\xBF" "cat three");

  Answer checked = fs_replace_files(*scope_, replace_call(Json{{"files", files}, {"check", true}}, ""));
  ASSERT_TRUE(checked.ok) << checked.error;
  EXPECT_EQ(checked.value, (Json{{{"same", true}}, {{"same", true}}, {{"same", true}}, {{"changed", true}}}));
  EXPECT_EQ(get("a.txt"), "cat one");

  Answer answer = fs_replace_files(*scope_, replace_call(Json{{"files", files}}, "dog onedog twodog threedog four"));
  ASSERT_TRUE(answer.ok) << answer.error;
  ASSERT_EQ(answer.value.size(), 4u) << answer.value;
  EXPECT_EQ(answer.value[0], (Json{{"written", true}, {"version", content_version("dog one")}}));
  EXPECT_EQ(answer.value[2]["version"], content_version("\xEF\xBB\xBF" "dog three"));
  EXPECT_EQ(answer.value[3], (Json{{"changed", true}}));
  EXPECT_EQ(get("a.txt"), "dog one");
  EXPECT_EQ(get("sub/b.txt"), "dog two");
  EXPECT_EQ(get("c.txt"), "\xEF\xBB\xBF" "dog three");
  EXPECT_EQ(get("d.txt"), "cat four, edited since it was read");
  EXPECT_EQ(get(".glimmet-backups/run/sub/b.txt"), "cat two");
  EXPECT_EQ(get(".glimmet-backups/run/c.txt"), "\xEF\xBB\xBF" "cat three");
  // No copy of the file left alone, and no temporary file anywhere.
  EXPECT_EQ(tree(".glimmet-backups"), (std::vector<std::string>{"run/", "run/a.txt", "run/c.txt", "run/sub/", "run/sub/b.txt"}));
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

TEST_F(FolderFilesTest, WritesTheNewBytesBetweenTheEndsKeptOfTheFileRead) {
  struct Case {
    std::string original;
    std::uint64_t head;
    std::string middle;
    std::uint64_t tail;
    std::string written;  // empty: refused
  } cases[] = {
      {"one cat two", 4, "dog", 4, "one dog two"},
      {"abc", 0, "xyz", 0, "xyz"},
      {"abc", 3, "", 0, "abc"},
      // Counted after a byte-order mark, which stays unless the new bytes bring their own.
      {"\xEF\xBB\xBF" "\xC3\xA9 cat", 3, "dog", 0, "\xEF\xBB\xBF" "\xC3\xA9 dog"},
      {"\xEF\xBB\xBF" "abc", 0, "\xEF\xBB\xBF" "x", 0, "\xEF\xBB\xBF" "x"},
      {"abc", 2, "", 2, ""},
      {"abc", 4, "", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.original + " " + std::to_string(c.head) + "/" + std::to_string(c.tail));
    put("a.txt", c.original);
    Json item = change("a.txt", c.original, c.middle, false);
    item["head"] = c.head;
    item["tail"] = c.tail;
    Answer answer = fs_replace_files(*scope_, replace_call(Json{{"files", Json{item}}}, c.middle));
    ASSERT_TRUE(answer.ok) << answer.error;
    if (c.written.empty()) {
      EXPECT_EQ(answer.value, (Json{{{"error", "The new text of " + at("a.txt") + " doesn’t fit the file read"}}}));
      EXPECT_EQ(get("a.txt"), c.original);
    } else {
      EXPECT_EQ(answer.value, (Json{{{"written", true}, {"version", content_version(c.written)}}}));
      EXPECT_EQ(get("a.txt"), c.written);
    }
  }
  Json negative = change("a.txt", get("a.txt"), "", false);
  negative["head"] = -1;
  EXPECT_FALSE(fs_replace_files(*scope_, replace_call(Json{{"files", Json{negative}}}, "")).ok);
}

TEST_F(FolderFilesTest, AnEditSavedJustBeforeTheWriteIsNeverOverwritten) {
  // Each way an editor saves: in place (same size, same file), and by renaming a new file over it.
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> edit;
  } cases[] = {
      {"in place", [](const fs::path& file) { std::ofstream(file, std::ios::binary | std::ios::in) << "USER"; }},
      {"renamed over", [](const fs::path& file) {
         std::ofstream(file.native() + ".new", std::ios::binary) << "USER EDIT";
         fs::rename(file.native() + ".new", file);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root());
    fs::create_directories(root());
    put("first.txt", "cat 0");
    put("last.txt", "cat 1");
    Json files{change("first.txt", "cat 0", "dog 0", true), change("last.txt", "cat 1", "dog 1", true)};
    bool copy_there = false;
    Answer answer = fs_replace_files(*scope_, replace_call(Json{{"files", files}}, "dog 0dog 1"),
                                     [&](const std::string& path) {
                                       if (path != at("last.txt")) return;
                                       copy_there = get(".glimmet-backups/run/last.txt") == "cat 1";
                                       c.edit(root() / "last.txt");
                                     });
    ASSERT_TRUE(answer.ok) << answer.error;
    EXPECT_TRUE(copy_there);
    EXPECT_EQ(answer.value, (Json{{{"written", true}, {"version", content_version("dog 0")}}, {{"changed", true}}}));
    EXPECT_EQ(get("first.txt"), "dog 0");
    EXPECT_TRUE(get("last.txt").starts_with("USER")) << get("last.txt");
    EXPECT_EQ(tree(".glimmet-backups"), (std::vector<std::string>{"run/", "run/first.txt"}));
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
  }
}

// An editor that saves by renaming a new version over the file, at any moment of a replacement or
// an undo, the last instant before the file is replaced included: its save is never lost. Each
// round starts from a version the run compares with; the writer thread renames the next version
// over the file once, after a pause spread over the run's length, so over the rounds its save lands
// in every step of the run. The save is newer than what the run read, so it must be what the file
// holds at the end of every round, whatever the run answered.
TEST_F(FolderFilesTest, AVersionRenamedOverTheFileAtAnyMomentOfARunIsNeverLost) {
  // In memory where there is a file system there, so that the rounds don't wait for a disk.
  TestFolder memory(fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path());
  scope_->allow_folder(memory.path().native());
  const std::string padding(512 * 1024, '.');
  const fs::path file = memory.path() / "a.txt";
  auto in = [&](const std::string& relative) { return (memory.path() / relative).native(); };
  std::mutex mutex;
  std::condition_variable wake;
  int round = 0;             // the round the writer is to save in; -1 ends it
  int saved = 0;             // the last round the writer saved in
  long long pause_ns = 0;    // how long it waits, from the round's start, before it saves
  std::thread writer([&] {
    for (int seen = 0;;) {
      long long pause;
      {
        std::unique_lock lock(mutex);
        wake.wait(lock, [&] { return round != seen; });
        if (round < 0) return;
        seen = round;
        pause = pause_ns;
      }
      auto until = std::chrono::steady_clock::now() + std::chrono::nanoseconds(pause);
      while (std::chrono::steady_clock::now() < until) {
      }
      std::ofstream(file.native() + ".save", std::ios::binary) << "saved " << seen << padding;
      fs::rename(file.native() + ".save", file);
      std::lock_guard lock(mutex);
      saved = seen;
      wake.notify_all();
    }
  });

  std::mt19937 random(59);
  long long run_ns = 2'000'000;
  int lost = 0, written = 0, changed = 0;
  const int rounds = 400;
  for (int r = 1; r <= rounds; ++r) {
    bool undo = r % 2 == 0;
    fs::remove_all(memory.path() / ".glimmet-backups");
    const std::string before = "cat" + padding, after = "dog" + padding;
    memory.write("a.txt", undo ? after : before);
    if (undo) memory.write(".glimmet-backups/run/a.txt", before);
    auto start = std::chrono::steady_clock::now();
    {
      std::lock_guard lock(mutex);
      round = r;
      pause_ns = std::uniform_int_distribution<long long>(0, run_ns)(random);
      wake.notify_all();
    }
    Answer answer =
        undo ? fs_restore_files(*scope_, Json{{"files", Json{{{"path", in("a.txt")}, {"version", content_version(after)},
                                                              {"backup", in(".glimmet-backups/run/a.txt")}}}},
                                              {"backups", in(".glimmet-backups")}})
             : fs_replace_files(*scope_, replace_call(Json{{"files", Json{{{"path", in("a.txt")}, {"version", content_version(before)},
                                                                         {"length", after.size()},
                                                                         {"backup", in(".glimmet-backups/run/a.txt")}}}},
                                                           {"root", memory.path().native()}},
                                                      after));
    run_ns = (run_ns * 3 + std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count()) / 4;
    {
      std::unique_lock lock(mutex);
      wake.wait(lock, [&] { return saved == r; });
    }
    ASSERT_TRUE(answer.ok) << answer.error;
    ASSERT_EQ(answer.value.size(), 1u) << answer.value;
    written += answer.value[0].contains("written");
    changed += answer.value[0].contains("changed");
    std::ifstream read(file, std::ios::binary);
    std::string now(std::istreambuf_iterator<char>(read), {});
    if (now != "saved " + std::to_string(r) + padding) {
      ++lost;
      ADD_FAILURE() << (undo ? "undo" : "replacement") << " of round " << r << " put " << now.substr(0, 6)
                    << " over the save; it answered " << answer.value;
    }
    for (const auto& entry : fs::recursive_directory_iterator(memory.path())) {
      ASSERT_FALSE(entry.path().native().ends_with(".glimmet-tmp")) << entry.path();
    }
  }
  {
    std::lock_guard lock(mutex);
    round = -1;
    wake.notify_all();
  }
  writer.join();
  EXPECT_EQ(lost, 0) << "of " << rounds << " rounds";
  // The rounds spread the save over the whole run: some before it, some after it.
  EXPECT_GT(written, 0);
  EXPECT_GT(changed, 0);
}

TEST_F(FolderFilesTest, AFailedWriteStopsTheBatchAtItsFile) {
  put("a.txt", "cat a");
  put("b.txt", "cat b");
  put("c.txt", "cat c");
  ::chmod((root() / "b.txt").c_str(), 0444);
  Json files{change("a.txt", "cat a", "dog a", true), change("b.txt", "cat b", "dog b", true),
             change("c.txt", "cat c", "dog c", true)};
  Answer answer = fs_replace_files(*scope_, replace_call(Json{{"files", files}}, "dog adog bdog c"));
  ASSERT_TRUE(answer.ok) << answer.error;
  ASSERT_EQ(answer.value.size(), 2u) << answer.value;
  EXPECT_TRUE(answer.value[0].contains("written"));
  EXPECT_EQ(answer.value[1]["error"], "Couldn’t write " + at("b.txt") + ": Permission denied (os error 13)");
  EXPECT_EQ(get("a.txt") + get("b.txt") + get("c.txt"), "dog acat bcat c");
  EXPECT_EQ(tree(".glimmet-backups"), (std::vector<std::string>{"run/", "run/a.txt"}));
}

TEST_F(FolderFilesTest, TheCheckBeforeAnyWriteNamesFilesThatCanNotBeWritten) {
  put("a.txt", "cat a");
  put("locked.txt", "cat b");
  put("shut/c.txt", "cat c");
  ::chmod(at("locked.txt").c_str(), 0444);
  // A folder without write permission holds back everyone but the superuser.
  bool shut = ::geteuid() != 0;
  ::chmod(at("shut").c_str(), 0555);
  Json files{change("a.txt", "cat a", "dog a", false), change("locked.txt", "cat b", "dog b", false),
             change("shut/c.txt", "cat c", "dog c", false)};
  Answer checked = fs_replace_files(*scope_, replace_call(Json{{"files", files}, {"check", true}}, ""));
  ::chmod(at("shut").c_str(), 0755);
  ASSERT_TRUE(checked.ok) << checked.error;
  EXPECT_EQ(checked.value[0], (Json{{"same", true}}));
  EXPECT_EQ(checked.value[1], (Json{{"refused", "Couldn’t write " + at("locked.txt") + ": Permission denied (os error 13)"}}));
  if (shut) EXPECT_EQ(checked.value[2], (Json{{"refused", "Couldn’t write " + at("shut/c.txt") + ": Permission denied (os error 13)"}}));
  EXPECT_EQ(get("a.txt") + get("locked.txt") + get("shut/c.txt"), "cat acat bcat c");
}

TEST_F(FolderFilesTest, RefusesBodiesThatDoNotAddUp) {
  Json one{change("a.txt", "x", "yy", false)};
  std::vector<Call> calls = {replace_call(Json{{"files", one}}, "y"), replace_call(Json{{"files", 3}}, ""),
                             replace_call(Json{{"files", Json::array({Json{{"path", 1}}})}}, "")};
  Call short_body;
  short_body.raw = true;
  short_body.body = {9, 0};
  calls.push_back(short_body);
  Call json_call = replace_call(Json{{"files", one}}, "yy");
  json_call.raw = false;
  calls.push_back(json_call);
  for (const Call& call : calls) EXPECT_FALSE(fs_replace_files(*scope_, call).ok);
  Json outside{{{"path", (dir_.path() / "x.txt").native()}, {"version", content_version("")}, {"length", 0}}};
  std::ofstream(dir_.path() / "x.txt");
  Answer refused = fs_replace_files(*scope_, replace_call(Json{{"files", outside}}, ""));
  // Outside the scope the file is never even read: it cannot be the version the page read.
  EXPECT_EQ(refused.value, (Json{{{"changed", true}}}));
}

TEST_F(FolderFilesTest, RestoresCopiesThenRemovesThemAndTheEmptiedBackupFolders) {
  put("a.txt", "dog a");
  put("sub/b.txt", "dog b");
  put("c.txt", "dog c, edited after the replacement");
  put(".glimmet-backups/run/a.txt", "cat a");
  put(".glimmet-backups/run/sub/b.txt", "cat b");
  put(".glimmet-backups/run/c.txt", "cat c");
  put(".glimmet-backups/older/x.txt", "an older run's copy");
  auto item = [&](const std::string& relative, const std::string& written) {
    return Json{{"path", at(relative)}, {"version", content_version(written)},
                {"backup", at(".glimmet-backups/run/" + relative)}};
  };
  Json args{{"files", Json{item("a.txt", "dog a"), item("sub/b.txt", "dog b"), item("c.txt", "dog c")}},
            {"backups", at(".glimmet-backups")}};
  Answer answer = fs_restore_files(*scope_, args);
  ASSERT_TRUE(answer.ok) << answer.error;
  EXPECT_EQ(answer.value, (Json{{{"written", true}, {"version", content_version("cat a")}},
                                {{"written", true}, {"version", content_version("cat b")}},
                                {{"changed", true}}}));
  EXPECT_EQ(get("a.txt") + get("sub/b.txt"), "cat acat b");
  EXPECT_EQ(get("c.txt"), "dog c, edited after the replacement");
  EXPECT_EQ(tree(".glimmet-backups"), (std::vector<std::string>{"older/", "older/x.txt", "run/", "run/c.txt"}));

  // With the last copies gone, nothing of .glimmet-backups is left.
  fs::remove_all(root() / ".glimmet-backups/older");
  put("c.txt", "dog c");
  Json last{{"files", Json{item("c.txt", "dog c")}}, {"backups", at(".glimmet-backups")}};
  ASSERT_TRUE(fs_restore_files(*scope_, last).ok);
  EXPECT_EQ(get("c.txt"), "cat c");
  EXPECT_FALSE(fs::exists(root() / ".glimmet-backups"));
}

TEST_F(FolderFilesTest, AnUndosRecordGoesWithItsRunsFolderOrWhenDismissed) {
  put("a.txt", "dog a");
  put(".glimmet-backups/run/a.txt", "cat a");
  put(".glimmet-backups/run.json", "{}");
  put(".glimmet-backups/other/b.txt", "cat b");
  put(".glimmet-backups/other.json", "{}");
  Json undo{{"files", Json{{{"path", at("a.txt")}, {"version", content_version("dog a")}, {"backup", at(".glimmet-backups/run/a.txt")}}}},
            {"backups", at(".glimmet-backups")}, {"record", at(".glimmet-backups/run.json")}};
  ASSERT_TRUE(fs_restore_files(*scope_, undo).ok);
  EXPECT_EQ(get("a.txt"), "cat a");
  EXPECT_EQ(tree(".glimmet-backups"), (std::vector<std::string>{"other.json", "other/", "other/b.txt"}));
  // Dismissed: the record goes, the copies stay.
  Json dismiss{{"files", Json::array()}, {"backups", at(".glimmet-backups")}, {"record", at(".glimmet-backups/other.json")},
               {"forget", true}};
  ASSERT_TRUE(fs_restore_files(*scope_, dismiss).ok);
  EXPECT_EQ(tree(".glimmet-backups"), (std::vector<std::string>{"other/", "other/b.txt"}));
  // Never a file outside the backups folder.
  put("keep.json", "{}");
  Json outside{{"files", Json::array()}, {"backups", at(".glimmet-backups")}, {"record", at("keep.json")}, {"forget", true}};
  ASSERT_TRUE(fs_restore_files(*scope_, outside).ok);
  EXPECT_EQ(get("keep.json"), "{}");
}

// The mode and inode of a file, for comparing a file with what it was.
struct stat stat_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info;
}

TEST_F(FolderFilesTest, AReplacementKeepsEachOriginalAsItWasAndUndoPutsItBackExactly) {
  // Where the copy is a second name of the original, and where it has to be a copy of its bytes:
  // the original has other names. Backups outside the run's folder (on another file system, say)
  // are refused before anything is written.
  TestFolder memory(fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path());
  bool elsewhere = stat_of(memory.path()).st_dev != stat_of(root()).st_dev;
  struct Case {
    const char* name;
    std::function<void()> arrange;  // run once the files are in place
    std::function<std::string(const std::string&)> backup;  // the copy's path for a relative path
    bool same_file;                 // whether the copy is the original file itself
  } cases[] = {
      {"a second name", [] {}, [&](const std::string& r) { return at(".glimmet-backups/run/" + r); }, true},
      {"a file with other names",
       [&] {
         fs::create_hard_link(root() / "a.txt", dir_.path() / "a.other");
         fs::create_hard_link(root() / "sub/b.bin", dir_.path() / "b.other");
       },
       [&](const std::string& r) { return at(".glimmet-backups/run/" + r); }, false},
      {"another file system", [] {},
       [&](const std::string& r) { return (memory.path() / ".glimmet-backups/run" / r).native(); }, false},
  };
  const std::string before_a = "cat \xC3\xA9\r\nline two\n", before_b("\xFF\xFE" "cat\0bytes", 11);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root());
    fs::remove_all(memory.path() / ".glimmet-backups");
    for (const char* other : {"a.other", "b.other"}) fs::remove(dir_.path() / other);
    put("a.txt", before_a);
    put("sub/b.bin", before_b);
    ::chmod(at("a.txt").c_str(), 0640);
    ::chmod(at("sub/b.bin").c_str(), 0604);
    c.arrange();
    if (std::string(c.name) == "another file system") {
      if (!elsewhere) continue;
      scope_->allow_folder(memory.path().native());
    }
    struct stat a_then = stat_of(root() / "a.txt");

    Json files{change("a.txt", before_a, "dog one", false), change("sub/b.bin", before_b, "dog two", false)};
    files[0]["backup"] = c.backup("a.txt");
    files[1]["backup"] = c.backup("sub/b.bin");
    Answer replaced = fs_replace_files(*scope_, replace_call(Json{{"files", files}}, "dog onedog two"));
    ASSERT_TRUE(replaced.ok) << replaced.error;
    if (std::string(c.name) == "another file system") {
      EXPECT_EQ(replaced.value, (Json{{{"error", "Glimmet isn’t allowed to write " + c.backup("a.txt")}}})) << replaced.value;
      EXPECT_EQ(get("a.txt") + get("sub/b.bin"), before_a + before_b);
      EXPECT_FALSE(fs::exists(memory.path() / ".glimmet-backups"));
      continue;
    }
    ASSERT_EQ(replaced.value[1], (Json{{"written", true}, {"version", content_version("dog two")}})) << replaced.value;
    EXPECT_EQ(get("a.txt") + get("sub/b.bin"), "dog onedog two");
    // The new texts have the originals' modes; the copies their bytes and modes.
    EXPECT_EQ(stat_of(root() / "a.txt").st_mode & 07777, 0640u);
    EXPECT_EQ(stat_of(root() / "sub/b.bin").st_mode & 07777, 0604u);
    struct stat a_copy = stat_of(c.backup("a.txt")), b_copy = stat_of(c.backup("sub/b.bin"));
    EXPECT_EQ(a_copy.st_mode & 07777, 0640u);
    EXPECT_EQ(b_copy.st_mode & 07777, 0604u);
    EXPECT_EQ(a_copy.st_ino == a_then.st_ino && a_copy.st_dev == a_then.st_dev, c.same_file);
    std::ifstream copy(c.backup("sub/b.bin"), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copy), {}), before_b);
    EXPECT_EQ(leftovers(), std::vector<std::string>{});

    Json undo{{"files", Json::array()}, {"backups", fs::path(c.backup("a.txt")).parent_path().parent_path().native()}};
    for (const char* r : {"a.txt", "sub/b.bin"}) {
      undo["files"].push_back(Json{{"path", at(r)}, {"version", content_version(r == std::string("a.txt") ? "dog one" : "dog two")},
                                   {"backup", c.backup(r)}});
    }
    Answer undone = fs_restore_files(*scope_, undo);
    ASSERT_TRUE(undone.ok) << undone.error;
    EXPECT_EQ(undone.value, (Json{{{"written", true}, {"version", content_version(before_a)}},
                                  {{"written", true}, {"version", content_version(before_b)}}}));
    EXPECT_EQ(get("a.txt"), before_a);
    EXPECT_EQ(get("sub/b.bin"), before_b);
    EXPECT_EQ(stat_of(root() / "a.txt").st_mode & 07777, 0640u);
    EXPECT_EQ(stat_of(root() / "sub/b.bin").st_mode & 07777, 0604u);
    if (c.same_file) EXPECT_EQ(stat_of(root() / "a.txt").st_ino, a_then.st_ino);
    // Nothing of the backups is left once every copy is back.
    EXPECT_FALSE(fs::exists(fs::path(c.backup("a.txt")).parent_path().parent_path()));
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
  }
}

TEST_F(FolderFilesTest, StoppedPartWayEveryFileHoldsItsOldOrNewTextAndEveryCopyIsWhole) {
  // A stop (the program killed, the power cut) just before a file is replaced or put back, with
  // what is on the disk then looked at.
  struct Stop {};
  for (int stop_at : {0, 1, 2}) {
    SCOPED_TRACE(stop_at);
    fs::remove_all(root());
    std::vector<std::string> names{"a.txt", "b.txt", "sub/c.txt"};
    Json files = Json::array();
    std::string news;
    for (const std::string& name : names) {
      put(name, "cat " + name);
      files.push_back(change(name, "cat " + name, "dog " + name, true));
      news += "dog " + name;
    }
    int seen = 0;
    auto stop = [&](const std::string&) {
      if (seen++ == stop_at) throw Stop{};
    };
    EXPECT_THROW(fs_replace_files(*scope_, replace_call(Json{{"files", files}}, news), stop), Stop);
    for (std::size_t i = 0; i < names.size(); ++i) {
      EXPECT_EQ(get(names[i]), (static_cast<int>(i) < stop_at ? "dog " : "cat ") + names[i]);
      EXPECT_EQ(get(".glimmet-backups/run/" + names[i]), "cat " + names[i]);
    }

    // Replaced whole, then stopped part way through the undo.
    fs::remove_all(root());
    for (const std::string& name : names) put(name, "cat " + name);
    ASSERT_TRUE(fs_replace_files(*scope_, replace_call(Json{{"files", files}}, news)).ok);
    Json undo{{"files", Json::array()}, {"backups", at(".glimmet-backups")}};
    for (const std::string& name : names) {
      undo["files"].push_back(Json{{"path", at(name)}, {"version", content_version("dog " + name)},
                                   {"backup", at(".glimmet-backups/run/" + name)}});
    }
    seen = 0;
    EXPECT_THROW(fs_restore_files(*scope_, undo, stop), Stop);
    for (std::size_t i = 0; i < names.size(); ++i) {
      bool back = static_cast<int>(i) < stop_at;
      EXPECT_EQ(get(names[i]), (back ? "cat " : "dog ") + names[i]);
      if (!back) EXPECT_EQ(get(".glimmet-backups/run/" + names[i]), "cat " + names[i]);
    }
  }
}

TEST_F(FolderFilesTest, AReplacementStoppedPartWayIsRecordedAndItsUndoPutsEveryFileBack) {
  // Two batches: the first written whole, the second stopped (the program killed) before its
  // file `stop_at` is replaced. The record read after the stop is all an undo has to go by.
  struct Stop {};
  std::vector<std::string> first{"a.txt", "sub/b.txt"}, second{"c.txt", "sub/d.txt", "e.txt"};
  for (int stop_at : {0, 1, 3}) {
    SCOPED_TRACE(stop_at);
    fs::remove_all(root());
    auto batch = [&](const std::vector<std::string>& names, const Json& kept) {
      Json files = Json::array(), relative = Json::array();
      std::string news;
      for (const std::string& name : names) {
        put(name, "cat " + name);
        files.push_back(change(name, "cat " + name, "dog " + name, true));
        relative.push_back(name);
        news += "dog " + name;
      }
      Json record{{"path", at(".glimmet-backups/run.json")}, {"kept", kept}, {"names", relative}};
      return replace_call(Json{{"files", files}, {"record", record}}, news);
    };
    Answer done = fs_replace_files(*scope_, batch(first, Json::array()));
    ASSERT_TRUE(done.ok) << done.error;
    Json kept = Json::array();
    for (std::size_t i = 0; i < first.size(); ++i) {
      kept.push_back(Json{{"path", first[i]}, {"version", done.value[i]["version"]}, {"original", content_version("cat " + first[i])}});
    }
    int seen = 0;
    auto stop = [&](const std::string&) {
      if (seen++ == stop_at) throw Stop{};
    };
    if (stop_at < 3) {
      EXPECT_THROW(fs_replace_files(*scope_, batch(second, kept), stop), Stop);
    } else {
      ASSERT_TRUE(fs_replace_files(*scope_, batch(second, kept), stop).ok);
    }

    EXPECT_EQ(Json::parse(get(".glimmet-backups/run.json"))["format"], "glimmet-undo");
    Answer read = fs_read_undo_record(*scope_, at(".glimmet-backups/run.json"));
    ASSERT_TRUE(read.ok) << read.error;
    const Json& record = read.value;
    EXPECT_EQ(record["replaced"], true);
    ASSERT_EQ(record["files"].size(), first.size() + second.size());
    Json undo{{"files", Json::array()}, {"backups", at(".glimmet-backups")}, {"record", at(".glimmet-backups/run.json")}};
    for (const Json& file : record["files"]) {
      std::string name = file["path"];
      EXPECT_EQ(file["version"], content_version("dog " + name)) << name;
      EXPECT_EQ(file["original"], content_version("cat " + name)) << name;
      undo["files"].push_back(Json{{"path", at(name)}, {"version", file["version"]}, {"original", file["original"]},
                                   {"backup", at(".glimmet-backups/run/" + name)}});
    }
    // The check before the undo takes the files not reached as they are.
    Json check = Json::array();
    for (const Json& file : undo["files"]) check.push_back(Json{{"path", file["path"]}, {"version", file["version"]}, {"original", file["original"]}});
    Answer checked = fs_replace_files(*scope_, replace_call(Json{{"files", check}, {"check", true}}, ""));
    ASSERT_TRUE(checked.ok) << checked.error;
    for (const Json& entry : checked.value) EXPECT_EQ(entry, (Json{{"same", true}}));

    Answer undone = fs_restore_files(*scope_, undo);
    ASSERT_TRUE(undone.ok) << undone.error;
    for (const Json& entry : undone.value) EXPECT_EQ(entry["written"], true) << entry;
    for (const auto* names : {&first, &second}) {
      for (const std::string& name : *names) EXPECT_EQ(get(name), "cat " + name);
    }
    // Nothing is left to offer: every copy, the run's folder and its record are gone (the
    // temporary files of the stopped batch are cleared when the folder is next opened).
    for (const std::string& left : tree(".glimmet-backups")) EXPECT_TRUE(left.ends_with(".glimmet-tmp") || left.ends_with("/")) << left;
    EXPECT_FALSE(fs::exists(root() / ".glimmet-backups/run.json"));
  }

  // A record that can't be written stops the batch before any file is replaced.
  fs::remove_all(root());
  put("a.txt", "cat a");
  fs::create_directories(root() / ".glimmet-backups/run.json/in-the-way");
  Json record{{"path", at(".glimmet-backups/run.json")}, {"kept", Json::array()}, {"names", Json{"a.txt"}}};
  Answer refused = fs_replace_files(*scope_, replace_call(Json{{"files", Json{change("a.txt", "cat a", "dog a", true)}}, {"record", record}}, "dog a"));
  ASSERT_TRUE(refused.ok) << refused.error;
  ASSERT_EQ(refused.value.size(), 1u);
  EXPECT_TRUE(refused.value[0]["error"].get<std::string>().starts_with("Couldn’t record the replacement")) << refused.value;
  EXPECT_EQ(get("a.txt"), "cat a");
  EXPECT_EQ(tree(".glimmet-backups/run"), std::vector<std::string>{});
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(FolderFilesTest, AFolderArrivingWithItsOwnUndoRecordIsNeitherTrustedNorLetOutOfItself) {
  // The granted folder (a home, say) holds a download with a link up -> .. (to the home) and a
  // record of its own making naming a file through that link, with a copy beside it.
  const std::string own = "the user's own profile", theirs = "the download's text";
  put("profile", own);
  put("dl/readme.txt", "cat");
  fs::create_directory_symlink("..", root() / "dl/up");
  put("dl/.glimmet-backups/run/up/profile", theirs);
  const std::string record = at("dl/.glimmet-backups/run.json");
  Json forged{{"format", "glimmet-undo"}, {"version", 1}, {"files", Json{{{"path", "up/profile"}, {"version", content_version(own)}}}}};
  auto forge = [&](Json body) { std::ofstream(record, std::ios::binary) << body.dump(); };

  // A record with no seal, or with a seal anyone can compute (a hash of its text), isn't taken.
  forge(forged);
  Answer read = fs_read_undo_record(*scope_, record);
  EXPECT_FALSE(read.ok);
  EXPECT_EQ(read.error, record + " wasn’t written by Glimmet for this user on this computer");
  Json hashed = forged;
  hashed["seal"] = content_version(forged.dump());
  forge(hashed);
  EXPECT_FALSE(fs_read_undo_record(*scope_, record).ok);
  // A record this program sealed in another folder isn't one in this folder either.
  put("mine/.glimmet-backups/run/profile", own);
  ASSERT_TRUE(fs_keep_undo_record(*scope_, Json{{"record", at("mine/.glimmet-backups/run.json")}, {"files", forged["files"]}}).ok);
  Answer sealed_here = fs_read_undo_record(*scope_, at("mine/.glimmet-backups/run.json"));
  ASSERT_TRUE(sealed_here.ok) << sealed_here.error;
  EXPECT_EQ(sealed_here.value, (Json{{"files", forged["files"]}, {"replaced", false}}));
  fs::copy_file(root() / "mine/.glimmet-backups/run.json", record, fs::copy_options::overwrite_existing);
  EXPECT_FALSE(fs_read_undo_record(*scope_, record).ok);
  // Nor is a record outside a backups folder, or one reached through a link.
  fs::create_directory_symlink("../mine/.glimmet-backups", root() / "dl/linked");
  EXPECT_FALSE(fs_keep_undo_record(*scope_, Json{{"record", at("dl/linked/run.json")}, {"files", Json::array()}}).ok);
  EXPECT_FALSE(fs_read_undo_record(*scope_, at("dl/linked/run.json")).ok);

  // Whatever the page is given, an undo or a replacement in the download never writes through the
  // link, nor anywhere outside the download; by the kernel's resolution and by the walk alike.
  const std::string refused_through = "the way to it goes through a symbolic link, which Glimmet never follows there";
  for (bool kernel : {true, false}) {
    SCOPED_TRACE(kernel ? "openat2" : "walk");
    bool was = use_openat2(kernel);
    Json undo{{"files", Json{{{"path", at("dl/up/profile")}, {"version", content_version(own)}, {"backup", at("dl/.glimmet-backups/run/up/profile")}}}},
              {"backups", at("dl/.glimmet-backups")}};
    Answer undone = fs_restore_files(*scope_, undo);
    ASSERT_TRUE(undone.ok) << undone.error;
    EXPECT_FALSE(undone.value[0].contains("written")) << undone.value;
    EXPECT_EQ(get("profile"), own);
    // The copy reached through a link: not read, not put back.
    put("dl/notes.txt", "dog");
    Json through_copy{{"files", Json{{{"path", at("dl/notes.txt")}, {"version", content_version("dog")}, {"backup", at("dl/up/profile")}}}},
                      {"backups", at("dl/.glimmet-backups")}};
    Answer copied = fs_restore_files(*scope_, through_copy);
    ASSERT_TRUE(copied.ok) << copied.error;
    EXPECT_EQ(copied.value[0]["error"], "Couldn’t read " + at("dl/up/profile") + ": " + refused_through) << copied.value;
    EXPECT_EQ(get("dl/notes.txt"), "dog");
    EXPECT_EQ(get("profile"), own);

    // The check before a replacement takes such a file as changed; the replacement refuses it,
    // and a copy that would go through a link is never made.
    Json item{{"path", at("dl/up/profile")}, {"version", content_version(own)}, {"length", 3}};
    Answer checked = fs_replace_files(*scope_, replace_call(Json{{"files", Json{item}}, {"check", true}, {"root", at("dl")}}, ""));
    ASSERT_TRUE(checked.ok) << checked.error;
    EXPECT_EQ(checked.value, (Json{{{"changed", true}}}));
    Answer replaced = fs_replace_files(*scope_, replace_call(Json{{"files", Json{item}}, {"root", at("dl")}}, "dog"));
    ASSERT_TRUE(replaced.ok) << replaced.error;
    EXPECT_EQ(replaced.value, (Json{{{"changed", true}}}));
    Json linked_copy{{"path", at("dl/readme.txt")}, {"version", content_version("cat")}, {"length", 3}, {"backup", at("dl/up/copy/readme.txt")}};
    Answer backed = fs_replace_files(*scope_, replace_call(Json{{"files", Json{linked_copy}}, {"root", at("dl")}}, "dog"));
    ASSERT_TRUE(backed.ok) << backed.error;
    EXPECT_EQ(backed.value, (Json{{{"error", "Couldn’t make the folder for " + at("dl/up/copy/readme.txt") + ": " + refused_through}}}));
    EXPECT_FALSE(fs::exists(root() / "copy"));
    EXPECT_EQ(get("dl/readme.txt"), "cat");
    // A path outside the folder the run is in is refused, granted or not.
    Json outside{{"path", at("profile")}, {"version", content_version(own)}, {"length", 3}};
    Answer out = fs_replace_files(*scope_, replace_call(Json{{"files", Json{outside}}, {"root", at("dl")}}, "dog"));
    ASSERT_TRUE(out.ok) << out.error;
    EXPECT_EQ(out.value, (Json{{{"changed", true}}}));
    EXPECT_EQ(get("profile"), own);
    use_openat2(was);
  }
}

}  // namespace
}  // namespace glimmet
