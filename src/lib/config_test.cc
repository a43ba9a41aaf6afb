#include "lib/config.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace glimmet {
namespace {

TEST(Config, PolicyHasTenDirectivesAndTheScriptHashes) {
  auto csp = content_security_policy("'sha256-AAA=' 'sha256-BBB='");
  EXPECT_EQ(std::count(csp.begin(), csp.end(), ';'), 9);
  EXPECT_NE(csp.find("script-src 'self' 'wasm-unsafe-eval' engine: http://engine.localhost 'sha256-AAA=' 'sha256-BBB='"),
            std::string::npos);
  EXPECT_NE(csp.find("connect-src 'self' ipc: http://ipc.localhost engine: http://engine.localhost;"), std::string::npos);
  EXPECT_NE(csp.find("object-src 'none'"), std::string::npos);
  EXPECT_EQ(csp.find("https:"), std::string::npos);
}

TEST(Config, ContextIndexesTheFilesAndRefusesDuplicates) {
  static const std::uint8_t none[1] = {0};
  PageFile files[] = {{"/index.html", none, 0, 0, "text/html"}, {"/main.js", none, 0, 0, "text/javascript"}};
  auto context = generated_context(EmbeddedPage{files, 2, ""});
  EXPECT_EQ(context.identifier, "se.corvel.glimmet");
  EXPECT_EQ(context.window.title, "Glimmet");
  EXPECT_EQ(context.files.at("/main.js"), &files[1]);
  EXPECT_TRUE(context.updater.endpoint.empty());
  PageFile twice[] = {files[0], files[0]};
  EXPECT_THROW(generated_context(EmbeddedPage{twice, 2, ""}), std::runtime_error);
}

}  // namespace
}  // namespace glimmet
