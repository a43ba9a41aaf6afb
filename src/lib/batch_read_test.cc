#include "lib/folder_files.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "lib/file_commands.h"
#include "lib/folder_files_testing.h"
#include "lib/versioned_read.h"

namespace glimmet {
namespace {

namespace fs = std::filesystem;

TEST_F(FolderFilesTest, ReadsABatchAsRawBytesWithVersions) {
  put("a.txt", "\xEF\xBB\xBFone");
  put("b.txt", "bad \xFF");
  put("c.txt", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80 plain ascii");
  put("big.txt", std::string(40, 'x'));
  std::ofstream(dir_.path() / "outside.txt") << "secret";
  fs::create_symlink(dir_.path() / "outside.txt", root() / "link.txt");
  Json paths{at("a.txt"), at("missing.txt"), at("b.txt"), at("big.txt"), (dir_.path() / "outside.txt").native(),
             at("link.txt"), at("c.txt")};
  Answer answer = fs_read_files(*scope_, paths, 30);
  ASSERT_TRUE(answer.ok) << answer.error;
  ASSERT_TRUE(answer.raw);
  const std::string& body = *answer.body;
  std::size_t length = static_cast<unsigned char>(body[0]) | static_cast<unsigned char>(body[1]) << 8;
  Json entries = Json::parse(body.substr(4, length));
  // The text's length in UTF-16 units: the byte-order mark dropped, an astral character two.
  EXPECT_EQ(entries[0], (Json{{"length", 6}, {"version", content_version("\xEF\xBB\xBFone")}, {"utf8", true}, {"units", 3}}));
  EXPECT_EQ(entries[6]["units"], 1 + 1 + 2 + 12);
  EXPECT_TRUE(entries[1]["error"].get<std::string>().starts_with("Couldn’t read ")) << entries[1];
  EXPECT_EQ(entries[2]["utf8"], false);
  EXPECT_FALSE(entries[2].contains("units"));
  EXPECT_EQ(entries[3], (Json{{"tooLarge", true}}));
  EXPECT_TRUE(entries[4]["error"].get<std::string>().starts_with("Glimmet isn’t allowed to read ")) << entries[4];
  // A link in the granted folder that leads out of it is refused as the file outside is.
  EXPECT_TRUE(entries[5]["error"].get<std::string>().starts_with("Glimmet isn’t allowed to read ")) << entries[5];
  EXPECT_EQ(body.substr(4 + length), "\xEF\xBB\xBFonebad \xFF\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80 plain ascii");

  EXPECT_FALSE(fs_read_files(*scope_, Json{1}, 30).ok);
  EXPECT_FALSE(fs_read_files(*scope_, Json::array_t(kFolderFilesPerCall + 1, at("a.txt")), 30).ok);
}

// How many times the file `watched` reports it was opened since `watch` began; O_PATH descriptors,
// which run no driver and read nothing, are no opening.
int openings(int watch) {
  int count = 0;
  char buffer[4096] __attribute__((aligned(alignof(struct inotify_event))));
  struct pollfd ready {watch, POLLIN, 0};
  while (::poll(&ready, 1, 0) > 0) {
    ssize_t n = ::read(watch, buffer, sizeof buffer);
    if (n <= 0) break;
    for (char* at = buffer; at < buffer + n;) {
      auto* event = reinterpret_cast<struct inotify_event*>(at);
      if (event->mask & IN_OPEN) ++count;
      at += sizeof(struct inotify_event) + event->len;
    }
  }
  return count;
}

// A device runs its driver when it is opened, so what isn't a regular file is refused by its type,
// never opened. A FIFO stands for it here: its openings can be watched, and no other program's.
TEST_F(FolderFilesTest, RefusesWhatIsNoRegularFileWithoutOpeningIt) {
  std::string fifo = at("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  put("plain.txt", "plain");
  Fd watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  ASSERT_GE(watch.get(), 0);
  ASSERT_GE(::inotify_add_watch(watch.get(), fifo.c_str(), IN_OPEN), 0);

  Answer batch = fs_read_files(*scope_, Json{fifo, at("plain.txt")}, 30);
  ASSERT_TRUE(batch.ok) << batch.error;
  std::size_t length = static_cast<unsigned char>((*batch.body)[0]) | static_cast<unsigned char>((*batch.body)[1]) << 8;
  Json entries = Json::parse(batch.body->substr(4, length));
  EXPECT_EQ(entries[0], (Json{{"error", "Couldn’t read " + fifo + ": it isn’t a regular file"}}));
  EXPECT_EQ(entries[1]["length"], 5);
  EXPECT_EQ(openings(watch.get()), 0);

  Answer texts = fs_read_text_files(*scope_, Json{fifo, at("plain.txt")}, 30);
  ASSERT_TRUE(texts.ok) << texts.error;
  EXPECT_EQ(texts.value, Json::array({Json{{"error", fifo + " isn’t a file"}}, Json{{"text", "plain"}}}));
  EXPECT_EQ(openings(watch.get()), 0);
}

}  // namespace
}  // namespace glimmet
