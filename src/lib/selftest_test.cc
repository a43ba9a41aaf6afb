#include "lib/selftest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace glimmet {
namespace {

using namespace std::chrono_literals;

TEST(SelftestOutcome, AReportIsPrintedWholeAnythingElseIsABadReport) {
  struct Case {
    Json payload;
    std::string output;
    int code;
  };
  const Case cases[] = {
      {"python: 2 matches\ninstalled emacs: none", "SELFTEST\npython: 2 matches\ninstalled emacs: none\n", 0},
      {"", "SELFTEST\n\n", 0},
      {nullptr, "SELFTEST bad report\n", 1},
      {42, "SELFTEST bad report\n", 1},
      {Json::array({"python: 2 matches"}), "SELFTEST bad report\n", 1},
      {Json{{"report", "x"}}, "SELFTEST bad report\n", 1},
  };
  for (const auto& c : cases) {
    auto outcome = selftest_outcome(c.payload);
    EXPECT_EQ(outcome.output, c.output) << c.payload.dump();
    EXPECT_EQ(outcome.code, c.code) << c.payload.dump();
  }
  EXPECT_EQ(selftest_timed_out().output, "SELFTEST timed out\n");
  EXPECT_EQ(selftest_timed_out().code, 1);
  EXPECT_EQ(selftest_timed_out("python: 2 matches\nwaiting on dotnet").output,
            "SELFTEST timed out\npython: 2 matches\nwaiting on dotnet\n");
}

TEST(SelftestScript, IsEmbeddedAndSendsTheSelftestEvent) {
  auto script = selftest_script();
  EXPECT_GT(script.size(), 500u);
  EXPECT_NE(script.find("'selftest'"), std::string_view::npos);
  EXPECT_EQ(script.find('\0'), std::string_view::npos);
}

// A self-test whose hooks record what it did.
struct Recorder {
  std::mutex lock;
  std::string written;
  std::vector<int> exits;
  std::vector<int> hard_exits;

  Selftest::Hooks hooks() {
    return {
        [this](std::string_view text) {
          std::lock_guard guard(lock);
          written += text;
        },
        [this](int code) {
          std::lock_guard guard(lock);
          exits.push_back(code);
        },
        [this](int code) {
          std::lock_guard guard(lock);
          hard_exits.push_back(code);
        },
    };
  }
};

TEST(Selftest, TheFirstOutcomeIsTheOnlyOnePrinted) {
  Recorder r;
  Selftest selftest(r.hooks(), {200ms, 200ms, 50ms});
  std::thread watchdog([&] { selftest.watch(); });
  selftest.injected();
  EXPECT_TRUE(selftest.finish(selftest_outcome("python: 2 matches")));
  EXPECT_FALSE(selftest.finish(selftest_outcome(42)));
  watchdog.join();  // its time-out comes after the report: dropped
  EXPECT_EQ(r.written, "SELFTEST\npython: 2 matches\n");
  EXPECT_EQ(r.exits, std::vector<int>{0});
  // The loop did not end the process within the grace period: the watchdog ends it, same code.
  EXPECT_EQ(r.hard_exits, std::vector<int>{0});
}

TEST(Selftest, NoReportWithinTheLimitOfTheInjectionTimesOutWithTheLastProgress) {
  Recorder r;
  Selftest selftest(r.hooks(), {5s, 100ms, 10ms});
  std::thread watchdog([&] { selftest.watch(); });
  std::this_thread::sleep_for(50ms);
  selftest.injected();
  selftest.progress("waiting on python");
  selftest.progress("python: 2 matches\nwaiting on dotnet");
  watchdog.join();
  EXPECT_FALSE(selftest.finish(selftest_outcome("late")));
  EXPECT_EQ(r.written, "SELFTEST timed out\npython: 2 matches\nwaiting on dotnet\n");
  EXPECT_EQ(r.exits, std::vector<int>{1});
  EXPECT_EQ(r.hard_exits, std::vector<int>{1});
}

TEST(Selftest, APageThatNeverLoadsTimesOut) {
  Recorder r;
  Selftest selftest(r.hooks(), {100ms, 5s, 10ms});
  selftest.watch();
  EXPECT_EQ(r.written, "SELFTEST timed out\n");
  EXPECT_EQ(r.exits, std::vector<int>{1});
}

TEST(Selftest, ABadReportEndsWithCodeOne) {
  Recorder r;
  Selftest selftest(r.hooks(), {1s, 1s, 10ms});
  std::thread watchdog([&] { selftest.watch(); });
  selftest.injected();
  selftest.finish(selftest_outcome(Json::object()));
  watchdog.join();
  EXPECT_EQ(r.written, "SELFTEST bad report\n");
  EXPECT_EQ(r.exits, std::vector<int>{1});
}

}  // namespace
}  // namespace glimmet
