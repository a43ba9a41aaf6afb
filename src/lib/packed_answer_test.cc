#include "lib/packed_answer.h"

#include <gtest/gtest.h>
#include <libdeflate.h>

#include <fcntl.h>
#include <unistd.h>

#include <random>

namespace glimmet {
namespace {

// The bytes a packed body holds, unpacked as the page unpacks them (zlib format, checksum checked).
std::optional<std::string> unpack(const std::string& packed, std::size_t size) {
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  std::string out(size, '\0');
  std::size_t got = 0;
  libdeflate_result result = libdeflate_zlib_decompress(d, packed.data(), packed.size(), out.data(), out.size(), &got);
  libdeflate_free_decompressor(d);
  if (result != LIBDEFLATE_SUCCESS || got != size) return std::nullopt;
  return out;
}

std::string text_of(std::size_t size) {
  std::string text;
  for (int i = 0; text.size() < size; i++) text += "line " + std::to_string(i % 977) + " of the file\n";
  text.resize(size);
  return text;
}

std::string noise_of(std::size_t size) {
  std::mt19937 random(7);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

TEST(PackedAnswerTest, PacksOnlyLargeRawAnswersThatShrink) {
  struct Case {
    const char* what;
    Answer answer;
    bool packed;
  } cases[] = {
      {"large raw text", Answer::bytes(text_of(kPackFromBytes * 4)), true},
      {"raw text just at the bound", Answer::bytes(text_of(kPackFromBytes)), true},
      {"small raw text", Answer::bytes(text_of(kPackFromBytes - 1)), false},
      {"large raw noise", Answer::bytes(noise_of(kPackFromBytes * 4)), false},
      {"a JSON answer", Answer::of(text_of(kPackFromBytes * 4)), false},
      {"a failure", Answer::fail("No list of paths given"), false},
  };
  for (auto& [what, answer, packed] : cases) {
    std::optional<std::string> before = answer.body;
    pack_raw_answer(answer);
    EXPECT_EQ(answer.packed, packed) << what;
    if (!packed) {
      EXPECT_EQ(answer.body, before) << what;
      continue;
    }
    ASSERT_TRUE(answer.body) << what;
    EXPECT_LT(answer.body->size(), before->size() / 2) << what;
    EXPECT_EQ(unpack(*answer.body, before->size()), before) << what;
    // Packing twice is packing once.
    std::string once = *answer.body;
    pack_raw_answer(answer);
    EXPECT_EQ(*answer.body, once) << what;
  }
}

// A page that takes memory files gets a large raw answer as one, sealed, holding the bytes; a small
// one, or any answer to a page without the extension, stays on the scheme (packed where it pays).
TEST(PackedAnswerTest, MovesLargeRawAnswersIntoSealedMemoryFilesOnlyForPagesThatTakeThem) {
  Call road;
  road.headers[kBytesRoadHeader] = "fd";
  std::string large = text_of(kPackFromBytes * 4);
  Answer delivered = Answer::bytes(large);
  ready_raw_answer(road, delivered);
  ASSERT_TRUE(delivered.memory_file);
  EXPECT_FALSE(delivered.body);
  delivered.write_body();
  EXPECT_FALSE(delivered.body);  // never written out as JSON either
  int fd = *delivered.memory_file;
  std::string read(large.size() + 1, '\0');
  EXPECT_EQ(::pread(fd, read.data(), read.size(), 0), static_cast<ssize_t>(large.size()));
  read.resize(large.size());
  EXPECT_EQ(read, large);
  EXPECT_EQ(::fcntl(fd, F_GET_SEALS), F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
  EXPECT_LT(::pwrite(fd, "x", 1, 0), 0);

  Answer small = Answer::bytes(text_of(kPackFromBytes - 1));
  ready_raw_answer(road, small);
  EXPECT_FALSE(small.memory_file);
  EXPECT_EQ(small.body->size(), kPackFromBytes - 1);

  Answer plain = Answer::bytes(large);
  ready_raw_answer(Call{}, plain);
  EXPECT_FALSE(plain.memory_file);
  EXPECT_TRUE(plain.packed);

  // The descriptor lives as long as the last copy of the answer.
  { Answer copy = delivered; }
  EXPECT_EQ(::fcntl(fd, F_GETFD) >= 0, true);
  delivered = Answer::of();
  EXPECT_LT(::fcntl(fd, F_GETFD), 0);
}

}  // namespace
}  // namespace glimmet
