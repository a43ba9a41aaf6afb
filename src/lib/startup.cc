#include "lib/startup.h"

#include <gtk/gtk.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <array>
#include <atomic>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "lib/atomic_write.h"
#include "lib/config.h"
#include "emacs/emacs_commands.h"
#include "java/java_commands.h"
#include "java/java_companion.h"
#include "lib/dispatcher.h"
#include "lib/engine_snapshots.h"
#include "lib/file_commands.h"
#include "lib/folder_files.h"
#include "lib/folders.h"
#include "lib/host_commands.h"
#include "lib/open_requests.h"
#include "lib/selftest.h"
#include "lib/start_trace.h"
#include "lib/updater.h"
#include "shell/application.h"
#include "shell/dialogs.h"

namespace glimmet {
namespace {

constexpr size_t kContextStack = 8u << 20;  // 8 MiB
constexpr int kBuildFailed = 101;
// How long the work put off until the page's first frame is in the window waits for the window to
// draw it; a window that is not on the screen draws nothing.
constexpr unsigned kFrameDrawnWithinMs = 300;

[[noreturn]] void fatal(const std::string& message) {
  std::fprintf(stderr, "glimmet: %s\n", message.c_str());
  std::fflush(stderr);
  std::_Exit(kBuildFailed);
}

struct ContextJob {
  const EmbeddedPage* page;
  std::optional<Context> context;
  std::string failure;
};

// Builds the configuration on a thread with an 8 MiB stack and waits for it.
Context build_context(const EmbeddedPage& page) {
  ContextJob job{&page, std::nullopt, {}};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kContextStack);
  pthread_t thread;
  int error = pthread_create(
      &thread, &attributes,
      [](void* data) -> void* {
        auto* job = static_cast<ContextJob*>(data);
        try {
          job->context = generated_context(*job->page);
        } catch (const std::exception& e) {
          job->failure = e.what();
        }
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attributes);
  if (error != 0) fatal("unable to create thread with 8MiB stack");
  pthread_join(thread, nullptr);
  if (!job.context) fatal("the generated context failed while it was being created: " + job.failure);
  return std::move(*job.context);
}

std::string current_folder() {
  std::string buffer(4096, '\0');
  while (!getcwd(buffer.data(), buffer.size())) {
    if (errno != ERANGE) return {};
    buffer.resize(buffer.size() * 2);
  }
  return buffer.c_str();
}

// The executable this process runs, read before anything can replace it: an update renames the new
// version onto this path, and the restart starts what is there then.
std::filesystem::path own_program() {
  std::error_code error;
  std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : program;
}

// The page's own marks of its start ({origin, marks: [[name, milliseconds after origin]]}, origin
// in milliseconds of the real-time clock), written with the host's when tracing.
void trace_page_marks(const Json& payload) {
  if (!payload.is_object() || !payload.contains("origin") || !payload["origin"].is_number()) return;
  double origin = payload["origin"].get<double>();
  mark_start_at("page navigation", origin * 1000);
  if (!payload.contains("marks") || !payload["marks"].is_array()) return;
  for (const Json& mark : payload["marks"]) {
    if (!mark.is_array() || mark.size() != 2 || !mark[0].is_string() || !mark[1].is_number()) continue;
    mark_start_at("page " + mark[0].get<std::string>(), (origin + mark[1].get<double>()) * 1000);
  }
  mark_start("page painted");
}

}  // namespace

int run(int argc, char** argv, const EmbeddedPage& page, std::optional<UpdaterOverride> updater_override) {
  // The one managed state; lives as long as the process.
  static OpenRequests open_requests;
  static Dispatcher dispatcher;

  mark_start("host entered");
  bool automation = false;
  for (int i = 1; i < argc; ++i) automation = automation || std::strcmp(argv[i], "--automation") == 0;

  static Context context = build_context(page);
  mark_start("configuration built");
  static std::filesystem::path program = own_program();
  static std::atomic<shell::App*> running{nullptr};
  static const UpdaterOverride release = updater_override.value_or(
      UpdaterOverride{context.updater.endpoint, context.updater.public_key, ""});
  register_host_commands(dispatcher, open_requests, UpdatePolicy{release.endpoint, release.public_key, program});
  static Updater updater(UpdaterSettings{release.endpoint, release.public_key, release.trusted_ca_file,
                                         std::string(program_version()), platform_key(), program});
  register_updater_commands(dispatcher, updater, [](const Json& payload) {
    if (shell::App* app = running.load()) app->emit("update-progress", payload);
  });
  register_emacs_commands(dispatcher);
  // Whether Java runs on a pack or on the installed JDK is settled here, once.
  static const bool java_pack = java_pack_present(resource_dir());
  register_java_commands(dispatcher, java_pack);
  register_file_commands(dispatcher, shared_scope());
  register_folder_file_commands(dispatcher, shared_scope());
  {
    // No resource folder: no pack is served, so none has a snapshot.
    std::filesystem::path resources = resource_dir();
    register_engine_snapshot_commands(
        dispatcher, SnapshotPlace{resources.empty() ? resources : resources / "engines", app_data_dir() / "engine-snapshots"});
  }
  {
    // The temporary files that writes of the program's own files (the library in the data folder,
    // the grants and the undo key in the state folder) left when an earlier run ended during them;
    // the snapshots' folder clears its own. Older than this start, so never a write of this run.
    // The folders are found here, not on the thread: finding them reads the environment, which
    // GTK's start-up and the web painting choice write meanwhile, and a getenv beside a setenv
    // can read freed memory.
    std::int64_t started = file_clock_now();
    std::thread([started, folders = std::array{app_data_dir(), trusted_state_dir()}] {
      for (const std::filesystem::path& folder : folders) clear_stale_temporaries(folder, started);
    }).detach();
  }
  register_dialog_commands(dispatcher, shared_scope(), [] {
    GApplication* app = g_application_get_default();
    return app ? gtk_application_get_active_window(GTK_APPLICATION(app)) : nullptr;
  });

  auto hooks_for = [](shell::App& app) {
    return OpenRequestHooks{
        [](const std::string& path) { shared_scope().allow_file(path); },
        [&app] { app.emit("open-requests", nullptr); },
    };
  };

  shell::AppSpec spec;
  spec.dispatcher = &dispatcher;
  spec.resource_dir = resource_dir();
  spec.automation = automation;
  spec.setup = [&](shell::App& app, const std::vector<std::string>& args, const std::string&) {
    // The process's own folder; empty when it cannot be read.
    queue_open_paths(open_requests, args, current_folder(), hooks_for(app));
    if (g_getenv("GLIMMET_SELFTEST")) start_selftest(app);
    // What the page's first frame doesn't need waits until that frame is in the window, so as not
    // to compete with it: the page says when its compositor has taken the frame, and the window
    // draws it a moment later. The Java companion (a JVM and its warm-up) then starts, so that a
    // first Java run still finds it ready (a run asked for sooner starts one itself), and the page
    // is told to start its own such work.
    app.listen("page-painted", [&app](const Json& payload) {
      static bool started = false;
      trace_page_marks(payload);
      if (started) return;
      started = true;
      app.after_next_draw([&app] {
        mark_start("deferred start work begun");
        if (!java_pack) start_java_in_background();
        app.emit("page-shown", nullptr);
      }, kFrameDrawnWithinMs);
    });
  };
  spec.on_second_instance = [&](shell::App& app, const std::vector<std::string>& args, const std::string& cwd) {
    queue_open_paths(open_requests, args, cwd, hooks_for(app));
    app.bring_forward();
  };

  spec.config = &context;

  std::string error;
  auto app = shell::build_application(std::move(spec), &error);
  if (!app) fatal("the application could not be built: " + error);
  running = app.get();
  int status = shell::run_application(*app, argc, argv);
  running = nullptr;
  return status;
}

}  // namespace glimmet
