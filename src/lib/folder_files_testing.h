// What the tests of the folder commands share: a granted folder with files put in it and read back,
// and the calls and entries a replacement takes.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lib/dispatcher.h"
#include "lib/fs_scope.h"
#include "lib/test_folder.h"
#include "lib/versioned_read.h"

namespace glimmet {

class FolderFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scope_ = std::make_unique<FsScope>(ScopeFolders{dir_.path() / "data", dir_.path() / "state" / "file-scope"});
    std::filesystem::create_directories(root());
    scope_->allow_folder(root().native());
  }

  std::filesystem::path root() const { return dir_.path() / "granted"; }
  std::string at(const std::string& relative) const { return (root() / relative).native(); }
  void put(const std::string& relative, const std::string& text) const {
    std::filesystem::create_directories((root() / relative).parent_path());
    std::ofstream(root() / relative, std::ios::binary) << text;
  }
  std::string get(const std::string& relative) const {
    std::ifstream in(root() / relative, std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
  }
  // The files below `relative`, "/"-joined and sorted, folders ending in "/".
  std::vector<std::string> tree(const std::string& relative) const {
    std::vector<std::string> found;
    if (!std::filesystem::exists(root() / relative)) return found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root() / relative)) {
      std::string name = std::filesystem::relative(entry.path(), root() / relative).native();
      found.push_back(entry.is_directory() ? name + "/" : name);
    }
    std::sort(found.begin(), found.end());
    return found;
  }

  // Every temporary file below the root.
  std::vector<std::string> leftovers() const {
    std::vector<std::string> found;
    for (const std::string& name : tree("")) {
      if (name.ends_with(".glimmet-tmp")) found.push_back(name);
    }
    return found;
  }

  // A call of fs_replace_files with `files` and the new contents in order, run in the granted
  // folder unless the header names another.
  Call replace_call(Json header, const std::string& contents) const {
    Call call;
    call.command = "fs_replace_files";
    call.raw = true;
    if (header.is_object() && !header.contains("root")) header["root"] = root().native();
    std::string text = header.dump();
    for (int i = 0; i < 4; ++i) call.body.push_back(static_cast<std::uint8_t>((text.size() >> (8 * i)) & 0xFF));
    call.body.insert(call.body.end(), text.begin(), text.end());
    call.body.insert(call.body.end(), contents.begin(), contents.end());
    return call;
  }
  // The entry fs_replace_files needs for `relative` read as `before`, to get `after`.
  Json change(const std::string& relative, const std::string& before, const std::string& after, bool backup) const {
    Json item{{"path", at(relative)}, {"version", content_version(before)}, {"length", after.size()}};
    if (backup) item["backup"] = at(".glimmet-backups/run/" + relative);
    return item;
  }

  TestFolder dir_;
  std::unique_ptr<FsScope> scope_;
};

}  // namespace glimmet
