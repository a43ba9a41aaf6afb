#include "lib/folder_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

}  // namespace
}  // namespace glimmet
