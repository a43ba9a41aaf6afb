#include "lib/page_events.h"

#include <gtest/gtest.h>

namespace glimmet {
namespace {

TEST(PageEvents, ReachTheirListenersInOrderThroughTheCommand) {
  PageEvents events;
  Dispatcher dispatcher;
  register_page_events(dispatcher, events);
  std::vector<std::string> seen;
  events.listen("selftest", [&](const Json& p) { seen.push_back("a:" + p.dump()); });
  events.listen("selftest", [&](const Json& p) { seen.push_back("b:" + p.dump()); });
  events.listen("other", [&](const Json&) { seen.push_back("other"); });

  auto call = [&](Json args) {
    Answer got = Answer::fail("unanswered");
    Call c;
    c.command = "emit_event";
    c.args = std::move(args);
    EXPECT_TRUE(dispatcher.dispatch(std::move(c), [&](Answer a) { got = std::move(a); }));
    return got;
  };
  EXPECT_EQ(call({{"event", "selftest"}, {"payload", {{"ok", true}}}}).value, nullptr);
  EXPECT_EQ(seen, (std::vector<std::string>{R"(a:{"ok":true})", R"(b:{"ok":true})"}));
  seen.clear();
  call({{"event", "selftest"}});  // no payload: null
  EXPECT_EQ(seen, (std::vector<std::string>{"a:null", "b:null"}));
  EXPECT_EQ(events.emit("nobody", nullptr), 0u);
  auto bad = call({{"payload", 1}});
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.error, "invalid args `event` for command `emit_event`: command emit_event missing required key event");
}

}  // namespace
}  // namespace glimmet
