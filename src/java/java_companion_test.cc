#include "java/java_companion.h"

#include <dirent.h>
#include <glib.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "java/java_commands.h"
#include "lib/dispatcher.h"
#include "lib/test_folder.h"

namespace glimmet {
namespace {

namespace fs = std::filesystem;

// A fake `java`: a shell script with the given body, made executable, in `dir`/bin.
std::string fake_java(const TestFolder& folder, const std::string& dir, const std::string& body) {
  auto path = folder.write(dir + "/bin/java", "#!/bin/sh\n" + body + "\n");
  fs::permissions(path, fs::perms::owner_all);
  return path.string();
}

// A request as the page's adapter writes it (little-endian integers, UTF-16 units padded to 4
// bytes): the text under `key` (0: not kept), left out when `with_text` is false.
std::string request(const std::u16string& pattern, const std::u16string& flags, const std::u16string& text,
                    const std::u16string* replacement = nullptr, std::uint64_t key = 0, bool with_text = true,
                    std::int32_t max_matches = 20000) {
  std::string out;
  auto integer = [&](std::int32_t value) { out.append(reinterpret_cast<const char*>(&value), 4); };
  auto string = [&](const std::u16string& value) {
    integer(static_cast<std::int32_t>(value.size()));
    out.append(reinterpret_cast<const char*>(value.data()), value.size() * 2);
    if (value.size() % 2) out.append(2, '\0');
  };
  integer(static_cast<std::int32_t>(key & 0xffffffffu));
  integer(static_cast<std::int32_t>(key >> 32));
  integer(with_text ? 1 : 0);
  if (with_text) string(text);
  string(pattern);
  string(flags);
  integer(replacement ? 1 : 0);
  if (replacement) string(*replacement);
  integer(max_matches);
  integer(67108864);
  integer(0);
  return out;
}

// The parts of a companion's answer these tests read: its kind, a failure's message, the matches'
// integers (per match its start and end, then each group's) and the replaced text's form 0 or the
// pieces of form 1, or the template of form 2.
struct Reply {
  int kind = -1;
  std::u16string message;
  int groups = 0;
  std::vector<std::int32_t> matches;
  int replaced_form = -1;
  std::vector<std::int32_t> pieces;  // form 1: per replacement the match's start and end and the piece's length
  std::u16string replaced;           // form 0: the text; form 1: the pieces' units
  std::vector<std::int32_t> parts;   // form 2: per part its group, -1 for a literal
  std::vector<std::u16string> literals;  // form 2: per part its literal (empty for a group)
};

Reply read_reply(const std::string& bytes) {
  Reply reply;
  std::size_t at = 0;
  auto integer = [&] {
    std::int32_t value = 0;
    if (at + 4 <= bytes.size()) std::memcpy(&value, bytes.data() + at, 4);
    at += 4;
    return value;
  };
  auto units = [&](std::size_t length, std::size_t width) {
    std::u16string text(length, u'\0');
    for (std::size_t k = 0; k < length && at + width * (k + 1) <= bytes.size(); ++k) {
      const auto* unit = reinterpret_cast<const unsigned char*>(bytes.data() + at + width * k);
      text[k] = static_cast<char16_t>(width == 1 ? unit[0] : unit[0] | (unit[1] << 8));
    }
    at += (width * length + 3) & ~std::size_t{3};
    return text;
  };
  auto long_text = [&] {
    auto length = static_cast<std::size_t>(integer());
    return units(length, static_cast<std::size_t>(integer()));
  };
  // A block of varints, read as numbers: `signed_` zigzagged.
  std::size_t block_end = 0;
  auto block = [&] {
    block_end = at + 4 + static_cast<std::size_t>(integer());
  };
  auto unsigned_ = [&] {
    std::uint32_t value = 0;
    for (int shift = 0; at < block_end && shift < 35; shift += 7) {
      auto byte = static_cast<unsigned char>(bytes[at++]);
      value |= static_cast<std::uint32_t>(byte & 0x7f) << shift;
      if (byte < 0x80) break;
    }
    return value;
  };
  auto signed_ = [&] {
    std::uint32_t value = unsigned_();
    return static_cast<std::int32_t>(value >> 1) ^ -static_cast<std::int32_t>(value & 1);
  };
  auto end_block = [&] { at = (block_end + 3) & ~std::size_t{3}; };
  reply.kind = integer();
  if (reply.kind == 1) reply.message = units(static_cast<std::size_t>(integer()), 2);
  if (reply.kind != 0) return reply;
  reply.groups = integer();
  for (int g = 0; g < reply.groups; ++g) {
    std::int32_t length = integer();
    if (length >= 0) units(static_cast<std::size_t>(length), 2);
  }
  integer();  // truncated
  std::int32_t kept = integer();
  block();
  std::int32_t last_end = 0;
  for (std::int32_t k = 0; k < kept; ++k) {
    std::int32_t start = last_end + signed_();
    std::int32_t end = start + signed_();
    reply.matches.insert(reply.matches.end(), {start, end});
    for (int g = 0; g < reply.groups; ++g) {
      std::uint32_t took = unsigned_();
      if (took == 0) {
        reply.matches.insert(reply.matches.end(), {-1, -1});
        continue;
      }
      std::uint32_t zig = took - 1;
      std::int32_t from = start + (static_cast<std::int32_t>(zig >> 1) ^ -static_cast<std::int32_t>(zig & 1));
      reply.matches.insert(reply.matches.end(), {from, from + signed_()});
    }
    last_end = end;
  }
  end_block();
  reply.replaced_form = integer();
  if (reply.replaced_form == 0) {
    integer();  // count
    reply.replaced = long_text();
  } else if (reply.replaced_form == 1) {
    std::int32_t count = integer();
    block();
    last_end = 0;
    for (std::int32_t k = 0; k < count; ++k) {
      std::int32_t start = last_end + signed_();
      std::int32_t end = start + signed_();
      reply.pieces.insert(reply.pieces.end(), {start, end, static_cast<std::int32_t>(unsigned_())});
      last_end = end;
    }
    end_block();
    reply.replaced = long_text();
  } else if (reply.replaced_form == 2) {
    integer();  // count
    std::int32_t parts = integer();
    for (std::int32_t p = 0; p < parts; ++p) {
      reply.parts.push_back(integer());
      reply.literals.push_back(reply.parts.back() == -1 ? units(static_cast<std::size_t>(integer()), 2) : u"");
    }
  }
  return reply;
}

// The processes whose parent is this one and that have not ended.
std::vector<int> child_pids() {
  std::vector<int> pids;
  DIR* proc = opendir("/proc");
  while (dirent* entry = readdir(proc)) {
    std::string stat_path = std::string("/proc/") + entry->d_name + "/stat";
    FILE* file = std::fopen(stat_path.c_str(), "r");
    if (!file) continue;
    int pid = 0, parent = 0;
    char state = 0;
    char name[256];
    if (std::fscanf(file, "%d (%255[^)]) %c %d", &pid, name, &state, &parent) == 4 && parent == getpid() && state != 'Z') pids.push_back(pid);
    std::fclose(file);
  }
  closedir(proc);
  return pids;
}

int child_count() { return static_cast<int>(child_pids().size()); }

// Waits until every child has ended: a companion being started beside the runs ends once it is
// ready and finds the program ending.
bool no_children_left() {
  for (int k = 0; k < 3000 && child_count() > 0; ++k) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return child_count() == 0;
}

class JavaEnvironment : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"JAVA_HOME", "PATH"}) {
      if (const char* value = std::getenv(name)) saved_.emplace_back(name, value);
    }
  }
  void TearDown() override {
    unsetenv("JAVA_HOME");
    for (auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
  }
  TestFolder folder_;
  std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(JavaEnvironment, FindsJavaHomeFirstThenAbsolutePathFolders) {
  std::string home = fake_java(folder_, "home", "exit 0");
  std::string on_path = fake_java(folder_, "a", "exit 0");
  std::string a_bin = (folder_.path() / "a/bin").string();
  folder_.write("plain/bin/java", "not executable");
  std::string plain_bin = (folder_.path() / "plain/bin").string();

  EXPECT_EQ(find_java({(folder_.path() / "home").string(), a_bin}), home);
  // A JAVA_HOME without a launcher is passed over for PATH.
  EXPECT_EQ(find_java({(folder_.path() / "plain").string(), plain_bin + ":" + a_bin}), on_path);
  // Relative and empty PATH entries name the current folder, which is never trusted.
  EXPECT_EQ(find_java({std::nullopt, "bin::."}), std::nullopt);
  EXPECT_EQ(find_java({std::nullopt, std::nullopt}), std::nullopt);
}

TEST_F(JavaEnvironment, StartsNoCompanionEarlyWhereAJavaPackIsServed) {
  EXPECT_FALSE(java_pack_present({}));
  EXPECT_FALSE(java_pack_present(folder_.path()));
  folder_.write("engines/java/java.mjs", "export {};");
  EXPECT_TRUE(java_pack_present(folder_.path()));
}

TEST(JavaVersions, ReadsTheMajorVersion) {
  const std::pair<const char*, int> cases[] = {
      {"17.0.15", 17}, {"21", 21}, {"1.8.0_392", 8}, {"11.0.2+9", 11}, {"25-ea", 25}, {"", 0}, {"abc", 0}, {"1.", 0},
  };
  for (auto [text, major] : cases) EXPECT_EQ(java_major_version(text), major) << text;
}

TEST_F(JavaEnvironment, ReadsTheReleaseFileOfTheLaunchersRealHome) {
  std::string java = fake_java(folder_, "jdk", "exit 0");
  folder_.write("jdk/release", "IMPLEMENTOR=\"Debian\"\nJAVA_VERSION=\"11.0.21\"\n");
  fs::create_directories(folder_.path() / "links");
  fs::create_symlink(java, folder_.path() / "links/java");
  EXPECT_EQ(java_release_version((folder_.path() / "links/java").string()), "11.0.21");
  EXPECT_EQ(java_release_version((folder_.path() / "none/java").string()), std::nullopt);
}

TEST_F(JavaEnvironment, StatusSaysWhatToInstall) {
  setenv("PATH", (folder_.path() / "nothing").c_str(), 1);
  JavaStatus missing = installed_java_status();
  EXPECT_FALSE(missing.usable);
  EXPECT_EQ(missing.error, java_not_found_message);
  EXPECT_NE(missing.error.find("sudo apt install default-jdk-headless"), std::string::npos);

  fake_java(folder_, "old", "exit 0");
  folder_.write("old/release", "JAVA_VERSION=\"11.0.21\"\n");
  setenv("JAVA_HOME", (folder_.path() / "old").c_str(), 1);
  JavaStatus old = installed_java_status();
  EXPECT_FALSE(old.usable);
  EXPECT_EQ(old.error, java_too_old_message("11.0.21"));
}

// These run before any real companion starts: the pool then holds none to hand out.
TEST_F(JavaEnvironment, RunsFailWithOneSentenceWhenJavaIsMissingOldOrBroken) {
  setenv("PATH", (folder_.path() / "nothing").c_str(), 1);
  JavaAnswer missing = run_java("s", request(u"a", u"", u"a"));
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.error, java_not_found_message);

  // What a Java 11 launcher says of a class compiled for 17.
  fake_java(folder_, "old",
            "echo 'Error: LinkageError occurred while loading main class GlimmetJava' >&2\n"
            "echo '\tjava.lang.UnsupportedClassVersionError: GlimmetJava has been compiled by a more recent version' >&2\nexit 1");
  folder_.write("old/release", "JAVA_VERSION=\"11.0.21\"\n");
  setenv("JAVA_HOME", (folder_.path() / "old").c_str(), 1);
  JavaAnswer old = run_java("s", request(u"a", u"", u"a"));
  EXPECT_EQ(old.error, java_too_old_message("11.0.21"));

  std::string broken = fake_java(folder_, "broken", "echo 'Error occurred during initialization of VM' >&2\nexit 1");
  setenv("JAVA_HOME", (folder_.path() / "broken").c_str(), 1);
  JavaAnswer failed = run_java("s", request(u"a", u"", u"a"));
  EXPECT_EQ(failed.error, java_broken_message(broken, "Error occurred during initialization of VM"));
  EXPECT_EQ(child_count(), 0);
}

bool has_real_java() {
  unsetenv("JAVA_HOME");
  return find_java(java_places_from_environment()).has_value() && !java_companion_jar().empty();
}

TEST_F(JavaEnvironment, RunsOnTheInstalledJdkAndStopsARunaway) {
  if (!has_real_java()) GTEST_SKIP() << "no JDK on PATH";
  std::u16string replacement = u"<$1>";
  // Two matches kept of three: the replacement's template can't make the third's piece from them.
  JavaAnswer first = run_java("a", request(u"(b)|x", u"g", u"abcb\U0001F600b", &replacement, 0, true, 2));
  ASSERT_TRUE(first.ok) << first.error;
  Reply found = read_reply(first.bytes);
  ASSERT_EQ(found.kind, 0);
  EXPECT_EQ(found.groups, 1);
  // UTF-16 offsets: the astral character counts two units.
  EXPECT_EQ(found.matches, (std::vector<std::int32_t>{1, 2, 1, 2, 3, 4, 3, 4}));
  // Three ASCII pieces cost less than the whole replaced text, which isn't ASCII.
  EXPECT_EQ(found.replaced_form, 1);
  EXPECT_EQ(found.pieces, (std::vector<std::int32_t>{1, 2, 3, 3, 4, 3, 6, 7, 3}));
  EXPECT_EQ(found.replaced, u"<b><b><b>");

  // A long text is kept under its key: later requests name it without carrying it, and a key the
  // companion doesn't hold asks for the text.
  std::u16string long_text(100000, u'x');
  long_text += u"yx";
  std::u16string angled = u"<$0>";
  Reply piece = read_reply(run_java("a", request(u"y", u"", long_text, &angled, 0x1234567890ull), java_wait_limit, {"1234567890", true}).bytes);
  EXPECT_EQ(piece.matches, (std::vector<std::int32_t>{100000, 100001}));
  // Every match in the answer: the replacement goes back as its template, to be applied to them.
  EXPECT_EQ(piece.replaced_form, 2);
  EXPECT_EQ(piece.parts, (std::vector<std::int32_t>{-1, 0, -1}));
  EXPECT_EQ(piece.literals, (std::vector<std::u16string>{u"<", u"", u">"}));
  for (const auto* pattern : {u"yx", u"x$"}) {
    Reply kept = read_reply(run_java("a", request(pattern, u"", u"", nullptr, 0x1234567890ull, false), java_wait_limit, {"1234567890"}).bytes);
    ASSERT_EQ(kept.kind, 0);
    EXPECT_EQ(kept.matches.size(), 2u);
    EXPECT_EQ(kept.matches.back(), 100002);
  }
  EXPECT_EQ(read_reply(run_java("a", request(u"y", u"", u"", nullptr, 0x99ull, false), java_wait_limit, {"99"}).bytes).kind, 3);
  JavaStatus status = installed_java_status();
  EXPECT_TRUE(status.usable);
  EXPECT_EQ(java_major_version(status.version) >= 17, true) << status.version;

  // A runaway in session "slow" is killed when that session is stopped; another session's run
  // goes on meanwhile, and the next run works.
  std::u16string text(40, u'a');
  text += u"!";
  // java.util.regex memoizes most nested repetitions; a back-reference inside one turns that off.
  auto slow = std::async(std::launch::async, [&] { return run_java("slow", request(u"((a)\\2?|a)+$", u"", text)); });
  // A stop that comes before the run reaches the host refuses it when it does.
  while (!stop_java_session("slow") && slow.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
  }
  JavaAnswer stopped = slow.get();
  EXPECT_FALSE(stopped.ok);
  EXPECT_EQ(stopped.error, java_stopped_message);
  EXPECT_FALSE(stop_java_session("slow"));
  JavaAnswer after = run_java("a", request(u"c", u"", u"abc"));
  ASSERT_TRUE(after.ok) << after.error;
  EXPECT_EQ(read_reply(after.bytes).matches, (std::vector<std::int32_t>{2, 3}));

  // A stack overflow is one sentence, and the same companion answers the next run.
  std::u16string deep;
  for (int k = 0; k < 100000; ++k) deep += u"ab";
  JavaAnswer overflow = run_java("a", request(u"(a|b)*c", u"", deep));
  ASSERT_TRUE(overflow.ok) << overflow.error;
  Reply sentence = read_reply(overflow.bytes);
  EXPECT_EQ(sentence.kind, 1);
  EXPECT_NE(sentence.message.find(u"StackOverflowError"), std::u16string::npos);
  EXPECT_TRUE(run_java("a", request(u"a", u"", u"a")).ok);

  end_java_companions();
  EXPECT_TRUE(no_children_left());
  EXPECT_FALSE(run_java("a", request(u"a", u"", u"a")).ok);
}

// A run that never ends by itself: java.util.regex memoizes most nested repetitions, and a
// back-reference inside one turns that off.
std::string runaway() {
  std::u16string text(40, u'a');
  text += u"!";
  return request(u"((a)\\2?|a)+$", u"", text);
}

std::string quick() { return request(u"c", u"", u"abc"); }

TEST_F(JavaEnvironment, AStoppedSessionsRunsAreNeverStartedWhetherWaitingOrLate) {
  if (!has_real_java()) GTEST_SKIP() << "no JDK on PATH";
  // Five runaways and four companions at most: when all five sessions are stopped at least one
  // run is still waiting for a companion (or not yet asked for), and must never start.
  std::vector<std::future<JavaAnswer>> runs;
  for (int k = 0; k < 5; ++k) {
    runs.push_back(std::async(std::launch::async, [k] { return run_java("runaway" + std::to_string(k), runaway()); }));
  }
  for (int k = 0; k < 5; ++k) stop_java_session("runaway" + std::to_string(k));
  for (auto& run : runs) {
    JavaAnswer answer = run.get();
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.error, java_stopped_message);
  }
  // A run that reaches the host after its session was stopped is refused at once.
  JavaAnswer late = run_java("runaway2", runaway());
  EXPECT_FALSE(late.ok);
  EXPECT_EQ(late.error, java_stopped_message);
  JavaAnswer after = run_java("next", quick());
  ASSERT_TRUE(after.ok) << after.error;
  EXPECT_EQ(read_reply(after.bytes).matches, (std::vector<std::int32_t>{2, 3}));
  end_java_companions();
  EXPECT_TRUE(no_children_left());
}

TEST_F(JavaEnvironment, ARunWaitsForACompanionOnlyUpToItsLimit) {
  if (!has_real_java()) GTEST_SKIP() << "no JDK on PATH";
  // Four runaways hold every companion; however long they take to start, they wait for them.
  std::vector<std::future<JavaAnswer>> runs;
  for (int k = 0; k < 4; ++k) {
    runs.push_back(std::async(std::launch::async,
                              [k] { return run_java("busy" + std::to_string(k), runaway(), std::chrono::minutes(10)); }));
  }
  // A quick run answers while a companion is free, and says Java is busy once none is.
  for (;;) {
    JavaAnswer probe = run_java("probe", quick(), std::chrono::milliseconds(50));
    if (!probe.ok) {
      EXPECT_EQ(probe.error, java_busy_message);
      break;
    }
  }
  for (int k = 0; k < 4; ++k) stop_java_session("busy" + std::to_string(k));
  for (auto& run : runs) EXPECT_EQ(run.get().error, java_stopped_message);
  EXPECT_TRUE(run_java("probe", quick()).ok);
  end_java_companions();
  EXPECT_TRUE(no_children_left());
}

TEST_F(JavaEnvironment, WaitingRunsHoldNoThreadOfTheDispatchersPool) {
  if (!has_real_java()) GTEST_SKIP() << "no JDK on PATH";
  Dispatcher dispatcher;
  register_java_commands(dispatcher);
  dispatcher.add("ping", {{}, Runs::in_background}, [](const Call&) { return Answer::of("pong"); });
  auto send = [&](const std::string& command, Json args, const std::string& body, std::optional<Answer>& into) {
    Call call;
    call.command = command;
    call.args = std::move(args);
    call.raw = !body.empty();
    call.body.assign(body.begin(), body.end());
    ASSERT_TRUE(dispatcher.dispatch(std::move(call), [&into](Answer answer) { into = std::move(answer); }));
  };
  // More runaways than the pool has threads (16 at most): four run and the rest wait for a
  // companion, while a background command still finds a thread.
  std::vector<std::optional<Answer>> runs(20);
  for (std::size_t k = 0; k < runs.size(); ++k) send("run_java", {{"session", "held" + std::to_string(k)}}, runaway(), runs[k]);
  std::optional<Answer> pong;
  send("ping", Json::object(), "", pong);
  while (!pong) g_main_context_iteration(nullptr, TRUE);
  EXPECT_EQ(pong->value, "pong");
  for (const auto& run : runs) EXPECT_FALSE(run.has_value());
  // Once their sessions are stopped, every run answers, the waiting ones without starting.
  std::vector<std::optional<Answer>> stops(runs.size());
  for (std::size_t k = 0; k < runs.size(); ++k) send("stop_java", {{"session", "held" + std::to_string(k)}}, "", stops[k]);
  auto all_answered = [&] { return std::all_of(runs.begin(), runs.end(), [](const auto& run) { return run.has_value(); }); };
  while (!all_answered()) g_main_context_iteration(nullptr, TRUE);
  for (const auto& run : runs) {
    EXPECT_FALSE(run->ok);
    EXPECT_EQ(run->error, java_stopped_message);
  }
  end_java_companions();
  EXPECT_TRUE(no_children_left());
}

TEST_F(JavaEnvironment, ARunsArgumentsNameTheKeptTextItGoesTo) {
  if (!has_real_java()) GTEST_SKIP() << "no JDK on PATH";
  Dispatcher dispatcher;
  register_java_commands(dispatcher);
  auto run = [&](Json args, const std::string& body) {
    std::optional<Answer> answer;
    Call call;
    call.command = "run_java";
    call.args = std::move(args);
    call.raw = true;
    call.body.assign(body.begin(), body.end());
    EXPECT_TRUE(dispatcher.dispatch(std::move(call), [&answer](Answer given) { answer = std::move(given); }));
    while (!answer) g_main_context_iteration(nullptr, TRUE);
    EXPECT_TRUE(answer->ok) << answer->error;
    return read_reply(answer->body.value_or(""));
  };
  // A long text carried once; the runs that name it go to the companion that keeps it (a second is
  // kept ready beside it).
  std::u16string text(100000, u'x');
  text += u"yx";
  EXPECT_EQ(run({{"session", "k"}, {"text_key", "5.1"}, {"carries_text", true}}, request(u"y", u"", text, nullptr, 0x100000005ull)).kind, 0);
  for (int k = 0; k < 3; ++k) {
    Reply kept = run({{"session", "k"}, {"text_key", "5.1"}}, request(u"x$", u"", u"", nullptr, 0x100000005ull, false));
    ASSERT_EQ(kept.kind, 0);
    EXPECT_EQ(kept.matches.back(), 100002);
  }
  // A key no companion keeps: the text is asked for.
  EXPECT_EQ(run({{"session", "k"}, {"text_key", "6.1"}}, request(u"x$", u"", u"", nullptr, 0x100000006ull, false)).kind, 3);
  end_java_companions();
  EXPECT_TRUE(no_children_left());
}

TEST(JavaCommands, ReadTheKeptTextARunNamesFromItsArguments) {
  const std::pair<Json, KeptTextRoute> cases[] = {
      {{{"session", "s"}, {"text_key", "5.1"}, {"carries_text", true}}, {"5.1", true}},
      {{{"session", "s"}, {"text_key", "5.1"}}, {"5.1", false}},
      {{{"session", "s"}}, {"", false}},
      {{{"session", "s"}, {"text_key", 5}, {"carries_text", "yes"}}, {"", false}},
      {Json::array(), {"", false}},
  };
  for (const auto& [args, route] : cases) {
    KeptTextRoute read = kept_text_route(args);
    EXPECT_EQ(read.key, route.key) << args.dump();
    EXPECT_EQ(read.carried, route.carried) << args.dump();
  }
}

TEST_F(JavaEnvironment, WhereAPackIsServedTheStatusSaysSoAndNothingStarts) {
  int before = child_count();
  Dispatcher dispatcher;
  register_java_commands(dispatcher, true);
  for (const char* command : {"installed_java", "start_java"}) {
    std::optional<Answer> answer;
    Call call;
    call.command = command;
    call.args = Json::object();
    ASSERT_TRUE(dispatcher.dispatch(std::move(call), [&answer](Answer given) { answer = std::move(given); }));
    while (!answer) g_main_context_iteration(nullptr, TRUE);
    ASSERT_TRUE(answer->ok) << command;
    EXPECT_EQ(answer->value, (Json{{"usable", true}, {"version", ""}, {"pack", true}})) << command;
  }
  EXPECT_EQ(child_count(), before);
}

TEST_F(JavaEnvironment, ARunGoesToAFreshCompanionWhenTheIdleOnesHaveEnded) {
  if (!has_real_java()) GTEST_SKIP() << "no JDK on PATH";
  ASSERT_TRUE(run_java("a", quick()).ok);
  // Every companion ends while idle (the one that ran, the one kept ready).
  std::vector<int> ended = child_pids();
  ASSERT_FALSE(ended.empty());
  for (int pid : ended) kill(pid, SIGKILL);
  // A process has let its files go once its every thread has ended, not when its first is a zombie.
  auto gone = [](int pid) {
    std::error_code error;
    auto threads = std::distance(fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error), fs::directory_iterator());
    auto living = child_pids();
    return std::find(living.begin(), living.end(), pid) == living.end() && threads <= 1;
  };
  while (!std::all_of(ended.begin(), ended.end(), gone)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  JavaAnswer after = run_java("a", quick());
  ASSERT_TRUE(after.ok) << after.error;
  EXPECT_EQ(read_reply(after.bytes).matches, (std::vector<std::int32_t>{2, 3}));
  end_java_companions();
  EXPECT_TRUE(no_children_left());
}

// Killed just before a run comes, a companion may still hold its socket open and take the request
// in as it goes: the run goes on to a fresh companion all the same.
TEST_F(JavaEnvironment, ARunGoesToAFreshCompanionWhenTheIdleOnesAreEndingAsItComes) {
  if (!has_real_java()) GTEST_SKIP() << "no JDK on PATH";
  for (int round = 0; round < 4; ++round) {
    ASSERT_TRUE(run_java("a", quick()).ok);
    for (int pid : child_pids()) kill(pid, SIGKILL);
    JavaAnswer after = run_java("a", quick());
    ASSERT_TRUE(after.ok) << "round " << round << ": " << after.error;
    EXPECT_EQ(read_reply(after.bytes).matches, (std::vector<std::int32_t>{2, 3}));
  }
  end_java_companions();
  EXPECT_TRUE(no_children_left());
}

}  // namespace
}  // namespace glimmet
