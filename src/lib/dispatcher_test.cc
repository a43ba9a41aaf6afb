#include "lib/dispatcher.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace glimmet {
namespace {

Dispatcher& write_like() {
  static Dispatcher* d = [] {
    auto* d = new Dispatcher;
    d->add("write_text_file_atomically", {{"path", "contents"}},
           [](const Call& c) { return Answer::of(c.text("path") + "|" + c.text("contents")); });
    d->add("update_kind", {}, [](const Call&) { return Answer::of("install"); });
    return d;
  }();
  return *d;
}

std::optional<Answer> call_now(const std::string& name, Json args) {
  std::optional<Answer> got;
  Call call;
  call.command = name;
  call.args = std::move(args);
  bool handled = write_like().dispatch(std::move(call), [&](Answer a) { got = std::move(a); });
  if (!handled) EXPECT_FALSE(got.has_value());
  return got;
}

TEST(Dispatcher, RoutesExactNamesOnly) {
  EXPECT_TRUE(call_now("update_kind", Json::object()).has_value());
  for (const char* name : {"Update_kind", "update_kind ", " update_kind", "update", "plugin:update_kind"}) {
    EXPECT_FALSE(call_now(name, Json::object()).has_value()) << name;
  }
  EXPECT_EQ(unknown_command_message("nope"), "Command nope not found");
}

TEST(Dispatcher, RefusesBadArgumentsBeforeTheHandler) {
  struct Case {
    Json args;
    std::string error;
  };
  const std::string prefix = "invalid args `contents` for command `write_text_file_atomically`: ";
  const Case cases[] = {
      {{{"path", "/a"}}, prefix + "command write_text_file_atomically missing required key contents"},
      {{{"path", "/a"}, {"contents", 5}}, prefix + "invalid type: integer `5`, expected a string"},
      {{{"path", "/a"}, {"contents", 1.5}}, prefix + "invalid type: floating point `1.5`, expected a string"},
      {{{"path", "/a"}, {"contents", nullptr}}, prefix + "invalid type: null, expected a string"},
      {{{"path", "/a"}, {"contents", true}}, prefix + "invalid type: boolean `true`, expected a string"},
      {{{"path", "/a"}, {"contents", Json::array()}}, prefix + "invalid type: sequence, expected a string"},
      {{{"path", "/a"}, {"contents", Json::object()}}, prefix + "invalid type: map, expected a string"},
      // Keys are checked in their declared order: the first bad one is named.
      {{{"contents", 1}}, "invalid args `path` for command `write_text_file_atomically`: command "
                          "write_text_file_atomically missing required key path"},
      {Json::array(), "invalid args `path` for command `write_text_file_atomically`: command "
                      "write_text_file_atomically missing required key path"},
  };
  for (const auto& c : cases) {
    auto got = call_now("write_text_file_atomically", c.args);
    ASSERT_TRUE(got.has_value()) << c.args;
    EXPECT_FALSE(got->ok) << c.args;
    EXPECT_EQ(got->error, c.error);
  }
  auto good = call_now("write_text_file_atomically", {{"path", "/a"}, {"contents", "x"}, {"extra", 1}});
  ASSERT_TRUE(good && good->ok);
  EXPECT_EQ(good->value, "/a|x");
}

TEST(Dispatcher, BackgroundCommandsAnswerOnTheMainContextIndependently) {
  Dispatcher d;
  // "first" holds its worker until "second" has been answered on the main thread, which can only
  // happen when the two run apart; a wait on the answer itself, so load cannot reorder them.
  std::mutex lock;
  std::condition_variable answered;
  bool second_answered = false;
  d.add("slow", {{"cases"}, Runs::in_background}, [&](const Call& c) {
    if (c.text("cases") == "first") {
      std::unique_lock held(lock);
      answered.wait_for(held, std::chrono::seconds(60), [&] { return second_answered; });
    }
    return Answer::of(c.text("cases") + (g_main_context_is_owner(g_main_context_default()) ? "!" : ""));
  });
  std::vector<std::string> order;
  GThread* main_thread = g_thread_self();
  bool on_main = true;
  for (const char* text : {"first", "second"}) {
    Call call;
    call.command = "slow";
    call.args = {{"cases", text}};
    ASSERT_TRUE(d.dispatch(std::move(call), [&](Answer a) {
      on_main = on_main && g_thread_self() == main_thread;
      // Written out as JSON already, on the worker: the main thread only hands it on.
      EXPECT_EQ(a.body, a.value.dump());
      order.push_back(a.value.get<std::string>());
      if (order.back() == "second") {
        std::lock_guard held(lock);
        second_answered = true;
        answered.notify_all();
      }
    }));
  }
  EXPECT_TRUE(order.empty());  // nothing answers before the main loop turns
  gint64 deadline = g_get_monotonic_time() + 90 * G_USEC_PER_SEC;
  while (order.size() < 2 && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, TRUE);
  EXPECT_EQ(order, (std::vector<std::string>{"second", "first"}));
  EXPECT_TRUE(on_main);
}

TEST(Dispatcher, MakesCallsFromJsonAndFromRawBodies) {
  auto bytes = [](std::string_view text) { return std::vector<std::uint8_t>(text.begin(), text.end()); };
  auto json = std::get<Call>(make_call("c", {{"content-type", "application/json; charset=utf-8"}}, bytes(R"({"path":"/é"})")));
  EXPECT_FALSE(json.raw);
  EXPECT_EQ(json.text("path"), "/é");
  EXPECT_TRUE(json.body.empty());
  auto empty = std::get<Call>(make_call("c", {{"content-type", "application/json"}}, {}));
  EXPECT_EQ(empty.args, Json::object());

  auto raw = std::get<Call>(make_call(
      "w", {{"content-type", "application/octet-stream"}, {"x-glimmet-args", "%7B%22path%22%3A%22%2Fa%20b%22%7D"}},
      bytes(std::string("\0\xff{", 3))));
  EXPECT_TRUE(raw.raw);
  EXPECT_EQ(raw.text("path"), "/a b");
  EXPECT_EQ(raw.body, bytes(std::string("\0\xff{", 3)));
  EXPECT_EQ(raw.headers.at("x-glimmet-args"), "%7B%22path%22%3A%22%2Fa%20b%22%7D");
  // No content type at all is a raw body too; without the header there are no arguments.
  auto bare = std::get<Call>(make_call("w", {}, bytes("{}")));
  EXPECT_TRUE(bare.raw);
  EXPECT_EQ(bare.args, Json::object());

  const std::string not_json = "invalid args for command `c`: the arguments are not JSON";
  EXPECT_EQ(std::get<std::string>(make_call("c", {{"content-type", "application/json"}}, bytes("{"))), not_json);
  EXPECT_EQ(std::get<std::string>(make_call("c", {{"content-type", "application/json"}}, bytes("\"\xff\""))), not_json);
  EXPECT_EQ(std::get<std::string>(make_call("c", {{"x-glimmet-args", "%7"}}, {})), not_json);
}

TEST(Dispatcher, MeasuresNestingAsJsonDoes) {
  struct Case {
    std::string text;
    std::size_t limit;
    bool deeper;
  };
  const Case cases[] = {
      {"[[[]]]", 3, false},
      {"[[[[]]]]", 3, true},
      {R"({"a":{"b":[1]}})", 3, false},
      {R"({"a":{"b":[[1]]}})", 3, true},
      {R"(["[[[[", "{{{{"])", 1, false},       // brackets inside strings do not count
      {R"(["\"[[[[", 1])", 1, false},         // nor after an escaped quote
      {R"(["\\", [[[1]]]])", 3, true},        // an escaped backslash ends the escape
      {"[][][][][][][]", 1, false},            // siblings are not nested
      {"]]]]][[[[", 3, true},                  // stray closers never lower the count below zero
      {"[[[[\"unterminated", 3, true},
      {"", 0, false},
  };
  for (const auto& c : cases) EXPECT_EQ(nested_deeper_than(c.text, c.limit), c.deeper) << c.text;
}

TEST(Dispatcher, RefusesDeepArgumentsBeforeBuildingAnyValue) {
  auto bytes = [](std::string_view text) { return std::vector<std::uint8_t>(text.begin(), text.end()); };
  const std::string deep = "invalid args for command `emit_event`: the arguments are nested more than 256 "
                           "levels deep";
  const std::map<std::string, std::string> json{{"content-type", "application/json"}};
  auto nested = [](std::size_t levels, const char* open, const char* close, const char* inner) {
    std::string text;
    for (std::size_t i = 0; i < levels; ++i) text += open;
    text += inner;
    for (std::size_t i = 0; i < levels; ++i) text += close;
    return text;
  };
  // Ten million levels is a 20 MB body: refused from its bytes, nothing built, nothing recursed.
  EXPECT_EQ(std::get<std::string>(make_call("emit_event", json, bytes(std::string(10'000'000, '[')))), deep);
  EXPECT_EQ(std::get<std::string>(make_call("emit_event", json,
                                            bytes(R"({"event":"x","payload":)" + nested(300, "[", "]", "1") + "}"))),
            deep);
  EXPECT_EQ(std::get<std::string>(make_call("emit_event", {{"x-glimmet-args", std::string(5000, '[')}}, {})), deep);
  EXPECT_EQ(std::get<std::string>(make_call("emit_event", {{"x-glimmet-args", nested(300, "%7B%22a%22%3A", "%7D", "1")}},
                                            {})),
            deep);
  // At the limit the arguments are read as usual.
  auto at_limit = make_call("emit_event", json, bytes(R"({"event":"x","payload":)" + nested(255, "[", "]", "1") + "}"));
  ASSERT_TRUE(std::holds_alternative<Call>(at_limit));
  EXPECT_EQ(std::get<Call>(at_limit).text("event"), "x");
}

TEST(Dispatcher, SentencesShowOddCommandNamesEscaped) {
  struct Case {
    std::string name;
    std::string shown;
  };
  const Case cases[] = {
      {"fs_read_file\nx", "fs_read_file\\nx"},
      {"a\r\tb", "a\\r\\tb"},
      {std::string("nul\0end", 7), "nul\\x00end"},
      {"esc\x1B[31mred", "esc\\x1B[31mred"},
      {"del\x7F", "del\\x7F"},
      {"bad\xFFutf8\xC3", "bad\\xFFutf8\\xC3"},
      {"c1\xC2\x85next", "c1\\u0085next"},
      {"line\xE2\x80\xA8sep", "line\\u2028sep"},
      {"plugin:fs|read_file", "plugin:fs|read_file"},
      {"caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shown_command_name(c.name), c.shown);
    EXPECT_EQ(unknown_command_message(c.name), "Command " + c.shown + " not found");
  }
  EXPECT_EQ(invalid_args_message("path", "a\nb", "why"), "invalid args `path` for command `a\\nb`: why");
}

}  // namespace
}  // namespace glimmet
