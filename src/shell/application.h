// The application: one GtkApplication on the session bus (so a second start finds the first and
// hands it its arguments and working folder), one window `main` holding the web view.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lib/config.h"
#include "lib/dispatcher.h"
#include "lib/page_events.h"

namespace glimmet::shell {

class App;

// Called with the process's (or the forwarded) argument list, program path first, and working
// folder ("" when it could not be read).
using StartHook = std::function<void(App& app, const std::vector<std::string>& args, const std::string& cwd)>;

struct AppSpec {
  const Context* config = nullptr;   // must outlive the App
  Dispatcher* dispatcher = nullptr;  // must outlive the App
  // The folder whose `engines` subfolder the engine scheme serves; empty serves nothing.
  std::filesystem::path resource_dir;
  // Started by WebKitWebDriver: allow automation and hand the driver the main web view.
  bool automation = false;
  // Runs once on the main thread when the loop starts, right after the window `main` exists (made
  // and loading its page, but not on the screen before the page sends "page-ready").
  StartHook setup;
  // Runs in this (first) process when the program is started again.
  StartHook on_second_instance;
};

// The application handle.
class App {
 public:
  ~App();
  // Sends an event to the page: window.__glimmetEvent(name, payload), both JSON-encoded.
  // Callable from any thread; delivered on the main thread. Dropped when there is no window.
  void emit(std::string_view event, const Json& payload);
  // Evaluates `script` in the page of the window `main`; its outcome is ignored. Callable from any
  // thread; run on the main thread. Dropped when there is no window.
  void evaluate(std::string script);
  // Calls `loaded` on the main thread once the page of the window `main` has first finished
  // loading (at once when it already has). Call on the main thread; dropped when there is no window.
  void when_loaded(std::function<void()> loaded);
  // Calls `drawn` on the main thread once the window `main` next draws its page (or after
  // `at_most_ms` should it not draw); at once when there is no window. Call on the main thread.
  void after_next_draw(std::function<void()> drawn, unsigned at_most_ms);
  // Unminimizes the window `main`, then gives it the focus. False when there is no such window.
  bool bring_forward();
  // Ends the event loop; `run` then answers `code`. Callable from any thread.
  void exit(int code);
  // Calls `listener` on the main thread for every event `event` the page sends (`emit_event`).
  void listen(const std::string& event, PageEvents::Listener listener);

  struct State;

 private:
  friend std::unique_ptr<App> build_application(AppSpec spec, std::string* error);
  friend int run_application(App& app, int argc, char** argv);
  explicit App(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// Builds the application. Opens the display first: nothing answers and `error` holds the reason
// when there is none.
std::unique_ptr<App> build_application(AppSpec spec, std::string* error);

// Runs the event loop on the main thread: a first start opens the window and runs `setup`; a later
// start forwards itself to the running one and answers 0 at once. Answers the exit code: 0 when
// the window was closed, or the code given to `App::exit`.
int run_application(App& app, int argc, char** argv);

}  // namespace glimmet::shell
