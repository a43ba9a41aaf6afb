/*
 * Checks which addresses `navigation_allowed` lets through, at the length limit and around the
 * page's origin.
 */
#include "shell/main_window.h"

#include <gtest/gtest.h>

#include <string>

namespace glimmet::shell {
namespace {

TEST(MainWindow, GoesOnlyToThePagesOwnOriginAtAddressesNoLongerThanALinkCarries) {
  const std::string page = "glimmet://localhost/index.html#v1.";
  // The filler brings the whole address to exactly 2,004,096 characters, so one more is too long.
  std::string longest = page + std::string(kLongestAddress - page.size(), 'A');
  EXPECT_TRUE(navigation_allowed(longest.c_str()));
  EXPECT_FALSE(navigation_allowed((longest + "A").c_str()));
  EXPECT_FALSE(navigation_allowed((page + std::string(10'000'000, 'A')).c_str()));
  EXPECT_TRUE(navigation_allowed("glimmet://localhost/"));
  // Begins with the origin's text but names another host.
  EXPECT_FALSE(navigation_allowed("glimmet://localhost.example/"));
  EXPECT_FALSE(navigation_allowed("file:///home/ann/a.txt"));
  EXPECT_FALSE(navigation_allowed(nullptr));
}

}  // namespace
}  // namespace glimmet::shell
