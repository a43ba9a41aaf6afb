#include "lib/utf8_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace glimmet {
namespace {

TEST(PercentDecode, DecodesPairsAndRefusesBadEscapes) {
  struct Case {
    const char* text;
    std::optional<std::string> decoded;
  } cases[] = {
      {"%41%42", "AB"},
      {"/tmp/a%20b", "/tmp/a b"},
      {"%c3%A9", "é"},
      {"plain", "plain"},
      {"", ""},
      {"%", std::nullopt},
      {"%4", std::nullopt},
      {"ab%4", std::nullopt},
      {"%G1", std::nullopt},
      {"%FF", std::nullopt},
      {"%C3", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(percent_decode(c.text), c.decoded) << c.text;
}

TEST(LossyUtf8, ReplacesEachMaximalBadSubpart) {
  EXPECT_EQ(lossy_utf8("ok é"), "ok é");
  EXPECT_EQ(lossy_utf8("a\xFF" "b"), "a\uFFFDb");
  EXPECT_EQ(lossy_utf8("\xE2\x82"), "\uFFFD");        // a cut sequence is one replacement
  EXPECT_EQ(lossy_utf8("\xED\xA0\x80"), "\uFFFD\uFFFD\uFFFD");  // a surrogate is not UTF-8
  EXPECT_FALSE(is_valid_utf8("\xC0\xAF"));
  EXPECT_TRUE(is_valid_utf8("\xF0\x9F\x98\x80"));
}

}  // namespace
}  // namespace glimmet
