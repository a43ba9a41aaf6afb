#include "shell/dialogs.h"

#include <gtest/gtest.h>

namespace glimmet {
namespace {

TEST(DialogFilters, ExtensionsMatchInAnyLetterCase) {
  EXPECT_EQ(extension_glob("json"), "*.[jJ][sS][oO][nN]");
  EXPECT_EQ(extension_glob("c++"), "*.[cC]++");
  EXPECT_EQ(extension_glob("a*"), "*.[aA][*]");
}

TEST(DialogFilters, ReadsAListOfNamesWithExtensions) {
  std::string error;
  auto filters = read_dialog_filters(
      Json::parse(R"({"filters": [{"name": "Glimmet project", "extensions": ["glimmet"]},
                                   {"name": "Text", "extensions": ["txt", "md"]}]})"),
      error);
  EXPECT_EQ(error, "");
  ASSERT_EQ(filters.size(), 2u);
  EXPECT_EQ(filters[1].name, "Text");
  EXPECT_EQ(filters[1].extensions, (std::vector<std::string>{"txt", "md"}));

  EXPECT_TRUE(read_dialog_filters(Json::object(), error).empty());
  EXPECT_EQ(error, "");
  for (const char* bad : {R"({"filters": "txt"})", R"({"filters": [{"name": "x"}]})",
                          R"({"filters": [{"name": "x", "extensions": [1]}]})"}) {
    error.clear();
    EXPECT_TRUE(read_dialog_filters(Json::parse(bad), error).empty()) << bad;
    EXPECT_EQ(error, "The dialog’s file filters aren’t a list of names with extensions") << bad;
  }
}

}  // namespace
}  // namespace glimmet
