#include "lib/versioned_read.h"

#include <gtest/gtest.h>

#include <string>

namespace glimmet {
namespace {

TEST(ContentVersion, ChangesWithAnyByteAndCarriesTheSize) {
  std::string text(1000, 'a');
  std::string version = content_version(text);
  EXPECT_EQ(version.substr(0, 5), "1000-");
  EXPECT_EQ(version.size(), 5u + 32u);
  EXPECT_EQ(content_version(text), version);
  for (std::size_t i : {0u, 7u, 8u, 500u, 999u}) {
    std::string edited = text;
    edited[i] = 'b';
    EXPECT_NE(content_version(edited), version) << i;
  }
  EXPECT_NE(content_version(""), content_version(std::string(1, '\0')));
  EXPECT_NE(content_version("ab"), content_version("ba"));
}

}  // namespace
}  // namespace glimmet
