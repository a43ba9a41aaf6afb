// Self-test mode: when the program starts with GLIMMET_SELFTEST set (to anything, even ""), the
// host runs a fixed script in the page once the page has loaded. The script chooses each flavor
// in turn, notes what the page shows, tries the installed Emacs and sends its report back as the
// page event "selftest"; the host prints the outcome to standard output and ends.
//
// Exactly one outcome is printed, in one write: the report, a bad report, or the time-out when no
// report came within the time limit of the injection, followed by the report's lines so far and
// what the script was waiting on (its "selftest-progress" events). Should the event loop not end
// after the exit request, a watchdog ends the process with the same code.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "lib/dispatcher.h"

namespace glimmet {

namespace shell {
class App;
}

// The script the host runs in the page, as embedded at build time.
std::string_view selftest_script();

// What is printed and the exit code.
struct SelftestOutcome {
  std::string output;
  int code = 0;
};

// The outcome of a "selftest" event: for a JSON string, "SELFTEST", a line feed, the report and a
// line feed, code 0; for anything else "SELFTEST bad report" and a line feed, code 1.
SelftestOutcome selftest_outcome(const Json& payload);

// "SELFTEST timed out" and a line feed, then `progress` and a line feed unless it is empty; code 1.
SelftestOutcome selftest_timed_out(std::string_view progress = {});

// One run of the mode, whatever ends it first.
class Selftest {
 public:
  struct Hooks {
    std::function<void(std::string_view text)> write;  // to standard output, whole
    std::function<void(int code)> exit;                // asks the event loop to end with `code`
    std::function<void(int code)> hard_exit;           // ends the process at once
  };
  struct Limits {
    std::chrono::milliseconds load{90'000};   // for the page to load
    // For the report, from the injection: each flavor's engine loads in turn, which on a loaded
    // machine can take a minute for the largest.
    std::chrono::milliseconds report{300'000};
    std::chrono::milliseconds grace{10'000};  // for the event loop to end after the exit request
  };

  Selftest(Hooks hooks, Limits limits);

  // The script was handed to the page: the report's time limit starts now.
  void injected();
  // The script's report so far, printed after a time-out.
  void progress(std::string lines);
  // Prints `outcome` and asks for the exit, unless an outcome came before; answers whether this
  // one was the first.
  bool finish(const SelftestOutcome& outcome);
  // The watchdog: waits for the injection, then for an outcome, each within its limit, finishing
  // with the time-out when none came; then, if the process still runs after the grace period,
  // ends it with the first outcome's code. Blocks; runs on a thread of its own.
  void watch();

 private:
  Hooks hooks_;
  Limits limits_;
  std::mutex lock_;
  std::condition_variable changed_;
  bool injected_ = false;
  bool finished_ = false;
  int code_ = 0;
  std::string progress_;
};

// Enters the mode in `app` (call from the setup hook, on the main thread): listens for the page
// event "selftest", injects the script once the page has loaded, and starts the watchdog on a
// thread that nobody waits for.
void start_selftest(shell::App& app);

}  // namespace glimmet
