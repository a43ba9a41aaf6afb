#include "lib/folder_files.h"

#include <gtest/gtest.h>
#include <utime.h>

#include <ctime>
#include <string>
#include <vector>

#include "lib/folder_files_testing.h"
#include "lib/versioned_read.h"

namespace glimmet {
namespace {

namespace fs = std::filesystem;

TEST_F(FolderFilesTest, ClearsOnlyStaleTemporaryFilesAndEmptyFolders) {
  put(".glimmet-backups/run/a.txt", "a whole copy");
  put(".glimmet-backups/run/.b.txt.1f.glimmet-tmp", "a cut-short co");
  put(".glimmet-backups/cut/deep/.c.txt.2a.glimmet-tmp", "cut");
  put(".glimmet-backups/run/.new.txt.3b.glimmet-tmp", "written since the start");
  put(".glimmet-backups/run/notes.glimmet-tmp", "not a temporary file's name");
  put("src/.d.txt.4c.glimmet-tmp", "a cut-short write beside the files");
  put("src/d.txt", "d");
  std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
  std::int64_t started = (now - 50) * 1'000'000'000;
  struct utimbuf old {now - 100, now - 100};
  for (const char* stale : {".glimmet-backups/run/.b.txt.1f.glimmet-tmp", ".glimmet-backups/cut/deep/.c.txt.2a.glimmet-tmp",
                            ".glimmet-backups/run/notes.glimmet-tmp", "src/.d.txt.4c.glimmet-tmp"}) {
    ASSERT_EQ(::utime(at(stale).c_str(), &old), 0);
  }
  Json args{{"backups", at(".glimmet-backups")}, {"paths", Json{at("src/.d.txt.4c.glimmet-tmp"), at("src/d.txt")}}};
  Answer answer = fs_clear_leftovers(*scope_, args, started);
  ASSERT_TRUE(answer.ok) << answer.error;
  EXPECT_EQ(answer.value, (Json{{"removed", 3}}));
  EXPECT_EQ(tree(".glimmet-backups"), (std::vector<std::string>{"run/", "run/.new.txt.3b.glimmet-tmp", "run/a.txt",
                                                                "run/notes.glimmet-tmp"}));
  EXPECT_EQ(tree("src"), (std::vector<std::string>{"d.txt"}));

  fs::remove_all(root() / ".glimmet-backups/run");
  ASSERT_TRUE(fs_clear_leftovers(*scope_, Json{{"backups", at(".glimmet-backups")}}, started).ok);
  EXPECT_FALSE(fs::exists(root() / ".glimmet-backups"));
  EXPECT_FALSE(fs_clear_leftovers(*scope_, Json{{"backups", at("src")}}, started).ok);
}

}  // namespace
}  // namespace glimmet
