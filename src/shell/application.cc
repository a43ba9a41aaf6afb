#include "shell/application.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <optional>

#include "lib/folders.h"
#include "lib/main_loop.h"
#include "lib/start_trace.h"
#include "shell/appearance.h"
#include "shell/main_window.h"
#include "shell/schemes.h"
#include "shell/web_memory.h"

namespace glimmet::shell {

struct App::State {
  AppSpec spec;
  GtkApplication* gtk = nullptr;
  WebKitWebContext* web_context = nullptr;
  MainWindow* window = nullptr;  // owned by GTK through its widget; cleared on destroy
  WebKitWebView* main_view = nullptr;
  bool started = false;
  std::atomic<int> exit_code{-1};
  App* app = nullptr;
  PageEvents page_events;
};

namespace {

std::vector<std::string> arguments_of(GApplicationCommandLine* command_line) {
  int argc = 0;
  gchar** argv = g_application_command_line_get_arguments(command_line, &argc);
  std::vector<std::string> args(argv, argv + argc);
  g_strfreev(argv);
  return args;
}

// WebKit paints the page's layer tiles with Skia, by default partly on threads that draw through
// OpenGL, each with a GL context of its own and its texture caches and compiled shaders. Under a
// software rasterizer such as llvmpipe (what a machine without a usable GPU driver gets) those are
// tens of MB of the web process's memory, and setting them up holds back the first frame. Painting
// on the CPU instead (the compositor still uploads the tiles) shows this page sooner and with less
// memory, and typing over many marks is as fast. The web process reads the setting from the
// environment it inherits, so it is set before anything else can start; a painting choice already
// in the environment is kept.
void choose_web_painting() {
  if (g_getenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING") || g_getenv("WEBKIT_SKIA_GPU_PAINTING_THREADS")) return;
  g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", FALSE);
}

// The web context is made only in the first process: a forwarding start never touches WebKit.
void on_startup(GApplication*, gpointer data) {
  auto& state = *static_cast<App::State*>(data);
  std::error_code ignored;
  std::filesystem::create_directories(webview_data_dir(), ignored);
  WebKitWebsiteDataManager* data_manager = webkit_website_data_manager_new(
      "base-data-directory", webview_data_dir().c_str(), "base-cache-directory", webview_cache_dir().c_str(),
      nullptr);
  state.web_context = webkit_web_context_new_with_website_data_manager(data_manager);
  g_object_unref(data_manager);
  register_scheme_security(state.web_context);
  use_web_extensions(state.web_context, state.spec.resource_dir);
  register_page_scheme(state.web_context, *state.spec.config, *state.spec.dispatcher, &state.main_view);
  register_engine_scheme(state.web_context, state.spec.resource_dir);
  if (state.spec.automation) enable_automation(state.web_context, *state.spec.config, &state.main_view);
  mark_start("web context made");
}

// The first start opens the window and runs the setup hook; every later one is a second start
// forwarded here by GApplication (with that process's arguments and working folder).
int on_command_line(GApplication*, GApplicationCommandLine* command_line, gpointer data) {
  auto& state = *static_cast<App::State*>(data);
  auto args = arguments_of(command_line);
  const gchar* cwd = g_application_command_line_get_cwd(command_line);
  std::string folder = cwd ? cwd : "";
  if (state.started) {
    if (state.spec.on_second_instance) state.spec.on_second_instance(*state.app, args, folder);
    return 0;
  }
  state.started = true;
  App* app = state.app;
  state.window = MainWindow::create(state.gtk, state.web_context, *state.spec.config, state.spec.automation,
                                    &state.window, &state.main_view,
                                    [app](const Json& action) { app->emit("menu", action); });
  take_page_bodies(state.main_view, &state.main_view);
  if (state.spec.setup) state.spec.setup(*state.app, args, folder);
  state.window->show_when_ready();
  return 0;
}

}  // namespace

App::App(std::unique_ptr<State> state) : state_(std::move(state)) {}

App::~App() {
  if (state_->gtk) g_object_unref(state_->gtk);
  if (state_->web_context) g_object_unref(state_->web_context);
}

void App::emit(std::string_view event, const Json& payload) {
  evaluate("window.__glimmetEvent&&window.__glimmetEvent(" +
           Json(std::string(event)).dump(-1, ' ', false, Json::error_handler_t::replace) + "," +
           payload.dump(-1, ' ', false, Json::error_handler_t::replace) + ")");
}

void App::evaluate(std::string script) {
  struct Job {
    State* state;
    std::string script;
  };
  run_on_main_loop(
      [](gpointer data) -> gboolean {
        std::unique_ptr<Job> job(static_cast<Job*>(data));
        if (job->state->main_view) {
          webkit_web_view_evaluate_javascript(job->state->main_view, job->script.c_str(), -1, nullptr, nullptr,
                                              nullptr, nullptr, nullptr);
        }
        return G_SOURCE_REMOVE;
      },
      new Job{state_.get(), std::move(script)});
}

void App::when_loaded(std::function<void()> loaded) {
  if (state_->window) state_->window->when_loaded(std::move(loaded));
}

void App::after_next_draw(std::function<void()> drawn, unsigned at_most_ms) {
  if (state_->window) state_->window->after_next_draw(std::move(drawn), at_most_ms);
  else drawn();
}

bool App::bring_forward() { return state_->window && state_->window->bring_forward(); }

void App::exit(int code) {
  state_->exit_code = code;
  run_on_main_loop(
      [](gpointer data) -> gboolean {
        g_application_quit(G_APPLICATION(data));
        return G_SOURCE_REMOVE;
      },
      state_->gtk);
}

void App::listen(const std::string& event, PageEvents::Listener listener) {
  state_->page_events.listen(event, std::move(listener));
}

std::unique_ptr<App> build_application(AppSpec spec, std::string* error) {
  choose_web_painting();
  choose_web_malloc();
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = g_getenv("DISPLAY");
    *error = std::string("cannot open display: ") + (display ? display : "");
    return nullptr;
  }
  mark_start("display opened");
  auto state = std::make_unique<App::State>();
  state->spec = std::move(spec);
  // A start finds a running instance by the application identifier on the session bus, which is the
  // user's own: no other user's start can reach it. The identifier is also the window's application
  // id, by which the desktop matches the window to its launcher entry, se.corvel.glimmet.desktop.
  state->gtk = gtk_application_new(state->spec.config->identifier.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE);
  if (!state->gtk) {
    *error = "the application identifier is not valid";
    return nullptr;
  }
  std::unique_ptr<App> app(new App(std::move(state)));
  App::State* s = app->state_.get();
  s->app = app.get();
  register_page_events(*s->spec.dispatcher, s->page_events);
  register_menu_commands(*s->spec.dispatcher, [s]() -> MenuBar* { return s->window ? &s->window->menu() : nullptr; });
  register_theme_command(*s->spec.dispatcher);
  // The page says when what its first frame shows is made; the window appears then.
  s->page_events.listen("page-ready", [s](const Json&) {
    if (s->window) s->window->page_ready();
  });
  g_signal_connect(s->gtk, "startup", G_CALLBACK(on_startup), s);
  g_signal_connect(s->gtk, "command-line", G_CALLBACK(on_command_line), s);
  // A polite end (logging out, `kill`) closes like the window's close button: the page keeps its
  // last edits and the web view's storage is written out.
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    g_unix_signal_add(signal, [](gpointer data) -> gboolean {
      auto* state = static_cast<App::State*>(data);
      if (state->window) state->window->close();
      else g_application_quit(G_APPLICATION(state->gtk));
      return G_SOURCE_CONTINUE;
    }, s);
  }
  return app;
}

int run_application(App& app, int argc, char** argv) {
  int status = g_application_run(G_APPLICATION(app.state_->gtk), argc, argv);
  int requested = app.state_->exit_code.load();
  return requested >= 0 ? requested : status;
}

}  // namespace glimmet::shell
