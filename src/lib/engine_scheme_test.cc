/*
 * Checks serve_engine_file against real files in a temporary resource folder: what is served and
 * with which headers, what is refused, and that a FIFO is refused without being opened. Each test
 * builds its own TestFolder, writes packs under engines/ and asks by request path. Files placed
 * beside engines/ serve as bait, so a path or link that led out would show up as a 200.
 */
#include "lib/engine_scheme.h"

#include <gtest/gtest.h>

#include "lib/own_files_testing.h"
#include "lib/test_folder.h"

namespace glimmet {
namespace {

std::string body_of(const SchemeResponse& r) { return std::string(r.body.begin(), r.body.end()); }

TEST(EngineScheme, ServesFilesWithTheirTypes) {
  TestFolder res;
  res.write("engines/pyodide/pyodide.mjs", "export {}");
  res.write("engines/java/java.wasm", "\0asm");
  res.write("engines/x/a.json", "{}");
  res.write("engines/x/a.zip", "PK");
  res.write("engines/a.b/README", "r");
  res.write("engines/x/FILE.WASM", "w");
  res.write("engines/x/noext", "n");
  res.write("engines/x/a.js", "js");
  res.write("engines/x/a%20b.js", "pct");
  struct Case {
    const char* path;
    const char* type;
  };
  // The type comes from the text after the last dot of the whole path, not of the file name:
  // "a.b/README" yields "b/README", which matches nothing. The query is cut first, so "a.js?v=1"
  // yields "js".
  const Case cases[] = {
      {"/pyodide/pyodide.mjs", "text/javascript"}, {"///pyodide/pyodide.mjs", "text/javascript"},
      {"/java/java.wasm", "application/wasm"},     {"/x/a.json", "application/json"},
      {"/x/a.zip", "application/zip"},             {"/a.b/README", "application/octet-stream"},
      {"/x/FILE.WASM", "application/octet-stream"}, {"/x/noext", "application/octet-stream"},
      {"/x/a.js?v=1", "text/javascript"},          {"/x/a%20b.js", "text/javascript"},
  };
  for (const auto& c : cases) {
    auto r = serve_engine_file(res.path(), c.path);
    EXPECT_EQ(r.status, 200) << c.path;
    // Still two on success, because Cache-Control is popped before Content-Type is added.
    ASSERT_EQ(r.headers.size(), 2u) << c.path;
    EXPECT_EQ(r.headers[0], (std::pair<std::string, std::string>{"Access-Control-Allow-Origin", "*"}));
    EXPECT_EQ(r.headers[1], (std::pair<std::string, std::string>{"Content-Type", c.type})) << c.path;
  }
  EXPECT_EQ(body_of(serve_engine_file(res.path(), "/x/a%20b.js")), "pct");
  EXPECT_EQ(body_of(serve_engine_file(res.path(), "/pyodide/pyodide.mjs")), "export {}");
}

TEST(EngineScheme, RefusesEverythingElseWith404) {
  TestFolder res;
  res.write("engines/pyodide/pyodide.mjs", "x");
  res.write("secret.txt", "s");
  res.write("outside/inside.js", "o");
  // Both links pass the segment checks, since their names are ordinary; only comparing the
  // resolved paths refuses them.
  std::filesystem::create_symlink(res.path() / "outside", res.path() / "engines/escape");
  std::filesystem::create_symlink(res.path() / "secret.txt", res.path() / "engines/secret.js");
  // Percent signs are not decoded, so "%2e%2e" is just a folder name that does not exist.
  // "/pyodide/" fails on its empty last segment, "/pyodide" because it is a directory.
  for (const char* path : {"/pyodide//pyodide.mjs", "/pyodide/", "/", "", "/../secret.txt", "/pyodide/./pyodide.mjs",
                           "/pyodide\\pyodide.mjs", "/pyodide", "/missing.js", "/escape/inside.js", "/secret.js",
                           "/pyodide/../../secret.txt", "/%2e%2e/secret.txt"}) {
    auto r = serve_engine_file(res.path(), path);
    EXPECT_EQ(r.status, 404) << path;
    EXPECT_TRUE(r.body.empty()) << path;
    ASSERT_EQ(r.headers.size(), 2u) << path;
    EXPECT_EQ(r.headers[0].first, "Access-Control-Allow-Origin");
    // Never kept by the web view, so that a pack put in place later is found.
    EXPECT_EQ(r.headers[1], (std::pair<std::string, std::string>{"Cache-Control", "no-store"})) << path;
  }
  // A file that was missing is served once it is there.
  res.write("engines/dotnet/dotnet.js", "later");
  EXPECT_EQ(body_of(serve_engine_file(res.path(), "/dotnet/dotnet.js")), "later");
  // No resource folder: nothing is looked up relative to the working folder.
  std::filesystem::current_path(res.path());
  // The working folder now holds engines/pyodide/pyodide.mjs, so without the early return for an
  // empty resource_dir this would answer 200.
  EXPECT_EQ(serve_engine_file("", "/pyodide/pyodide.mjs").status, 404);
}

TEST(EngineScheme, NeverOpensAFifoOrADeviceInThePack) {
  TestFolder res;
  res.write("engines/x/a.js", "js");
  WatchedFifo fifo(res.path() / "engines" / "x" / "fifo.js");
  ASSERT_TRUE(fifo.made());
  // This link resolves outside engines/, so the containment check refuses it before its type is
  // looked at.
  std::filesystem::create_symlink("/dev/zero", res.path() / "engines" / "x" / "zero.js");
  EXPECT_EQ(serve_engine_file(res.path(), "/x/fifo.js").status, 404);
  EXPECT_EQ(serve_engine_file(res.path(), "/x/zero.js").status, 404);
  EXPECT_EQ(serve_engine_file(res.path(), "/x/a.js").status, 200);
  // The 404 alone proves too little: a FIFO opened without blocking would also get one from the
  // later fstat check.
  EXPECT_FALSE(fifo.opened());
}

}  // namespace
}  // namespace glimmet
