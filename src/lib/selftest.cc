#include "lib/selftest.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

#include "shell/application.h"

// The script's bytes, placed in the program by selftest_js.S.
extern "C" const char glimmet_selftest_js[];
extern "C" const char glimmet_selftest_js_end[];

namespace glimmet {
namespace {

void write_out(std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(STDOUT_FILENO, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

std::string_view selftest_script() {
  return {glimmet_selftest_js, static_cast<size_t>(glimmet_selftest_js_end - glimmet_selftest_js)};
}

SelftestOutcome selftest_outcome(const Json& payload) {
  if (!payload.is_string()) return {"SELFTEST bad report\n", 1};
  return {"SELFTEST\n" + payload.get<std::string>() + "\n", 0};
}

SelftestOutcome selftest_timed_out(std::string_view progress) {
  std::string output = "SELFTEST timed out\n";
  if (!progress.empty()) output.append(progress).append("\n");
  return {std::move(output), 1};
}

Selftest::Selftest(Hooks hooks, Limits limits) : hooks_(std::move(hooks)), limits_(limits) {}

void Selftest::injected() {
  std::lock_guard guard(lock_);
  injected_ = true;
  changed_.notify_all();
}

void Selftest::progress(std::string lines) {
  std::lock_guard guard(lock_);
  progress_ = std::move(lines);
}

bool Selftest::finish(const SelftestOutcome& outcome) {
  {
    std::lock_guard guard(lock_);
    if (finished_) return false;
    finished_ = true;
    code_ = outcome.code;
    // Written while holding the lock, so nothing else can be printed in between.
    hooks_.write(outcome.output);
    changed_.notify_all();
  }
  hooks_.exit(outcome.code);
  return true;
}

void Selftest::watch() {
  std::string progress;
  {
    std::unique_lock lock(lock_);
    changed_.wait_for(lock, limits_.load, [this] { return injected_ || finished_; });
    if (injected_) changed_.wait_for(lock, limits_.report, [this] { return finished_; });
    progress = progress_;
  }
  finish(selftest_timed_out(progress));
  std::this_thread::sleep_for(limits_.grace);
  int code;
  {
    std::lock_guard guard(lock_);
    code = code_;
  }
  hooks_.hard_exit(code);
}

void start_selftest(shell::App& app) {
  // Lives as long as the process: the watchdog and the listener hold it to the end.
  auto* selftest = new Selftest(
      Selftest::Hooks{
          write_out,
          [&app](int code) { app.exit(code); },
          [](int code) { std::_Exit(code); },
      },
      Selftest::Limits{});
  app.listen("selftest", [selftest](const Json& payload) { selftest->finish(selftest_outcome(payload)); });
  app.listen("selftest-progress", [selftest](const Json& payload) {
    if (payload.is_string()) selftest->progress(payload.get<std::string>());
  });
  app.when_loaded([&app, selftest] {
    app.evaluate(std::string(selftest_script()));
    selftest->injected();
  });
  std::thread([selftest] { selftest->watch(); }).detach();
}

}  // namespace glimmet
