// The `java` flavor on the JDK installed on the computer: finding a `java` launcher, and the
// companion processes that run java.util.regex for the page.
//
// The companion is our own Java program (engines/java/GlimmetJava.java), compiled by the build and
// embedded in the executable. It reaches the JVM as a class path that is an anonymous memory file,
// so nothing is written to the disk. Each companion is long-lived and answers one run after another
// over a socket pair on its standard input and output (frames: a 4-byte big-endian length and the
// bytes); the user's pattern and text never go on a command line. It runs with a bounded heap and
// stack, in a network namespace of its own where the system allows one (no network at all), in a
// process group of its own, and ends with the program.
//
// Runs are tied to a session (the page's worker that asked): when that worker is ended for taking
// too long, the page stops the session and the companion running it is killed; a fresh one is
// started and one is kept ready, since a JVM takes more than a frame to start.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace glimmet {

// Where to look for `java`: $JAVA_HOME/bin/java, then the absolute folders of PATH.
struct JavaPlaces {
  std::optional<std::string> java_home;
  std::optional<std::string> path;
};

JavaPlaces java_places_from_environment();

// The first executable regular file among the places (links followed), or nothing. Never fails.
std::optional<std::string> find_java(const JavaPlaces& places);

// What the installed JDK says of itself without being started: its version from the `release`
// file of its home (the launcher's real folder's parent), or nothing when that can't be read.
std::optional<std::string> java_release_version(const std::string& java);

// The major version of a Java version text ("17.0.15" → 17, "1.8.0_392" → 8), or 0.
int java_major_version(std::string_view version);

// The installed Java as the page's flavor list and About dialog see it.
struct JavaStatus {
  bool usable = false;
  std::string version;  // the running companion's, else the release file's; may be empty
  std::string error;    // the sentence for the user when not usable
};

// Finds Java and reads its release file; answers the running companion's version when one runs.
// Starts nothing.
JavaStatus installed_java_status();

// One run's answer: the companion's answer bytes, or the sentence for the user.
struct JavaAnswer {
  bool ok = false;
  std::string bytes;
  std::string error;
};

// Sentences for the user.
extern const char* const java_not_found_message;
extern const char* const java_stopped_message;
extern const char* const java_busy_message;
// The longest a run may take when no page stops it (its worker's owner always stops it sooner).
extern const std::chrono::milliseconds java_backstop_limit;
// The longest a run waits for a free companion.
extern const std::chrono::milliseconds java_wait_limit;
// The longest a companion may take to start.
extern const std::chrono::milliseconds java_start_limit;

// Queues one run (the companion's binary request) for `session`; `done` gets its answer exactly
// once, on a thread of the pool's own (or on the caller's, before this returns, when the run is
// refused at once). The runs wait in one queue and the companions' own threads take them in turn,
// so a waiting run holds no thread. The host reads nothing of the request's bytes: `text` says
// which kept text the request names and whether it carries that text, and a request that names
// one goes to the companion that keeps it, when that one is ready. A run of a session stopped through `stop_java_session` (before
// or while it waits, or while it runs) answers `java_stopped_message` and is never started; a run
// that no companion takes within `wait_limit` answers `java_busy_message`; a companion that ends or
// fails to start answers a sentence naming what to install or what went wrong. A companion found
// ended while it was idle is replaced before the run goes to one. Safe to call from several
// threads at once.
using JavaDone = std::function<void(JavaAnswer)>;

// What a run says of the text a companion keeps between runs, as its sender tells the host.
struct KeptTextRoute {
  std::string key;  // the kept text the request names; empty for none
  bool carried = false;  // the request carries that text: the companion keeps it once it answered
};

void queue_java_run(std::string session, std::vector<std::uint8_t> request, JavaDone done,
                    std::chrono::milliseconds wait_limit = java_wait_limit, KeptTextRoute text = {});

// `queue_java_run`, waiting for the answer on the calling thread.
JavaAnswer run_java(const std::string& session, std::string_view request,
                    std::chrono::milliseconds wait_limit = java_wait_limit, KeptTextRoute text = {});

// Kills the companion that runs a request of `session`, if any, and has a fresh one started; the
// session's waiting runs answer `java_stopped_message` at once, and runs it queues later are
// refused. Answers whether one was running or waiting.
bool stop_java_session(const std::string& session);

// Starts a companion now when none is running or starting, so that the first run finds it ready;
// answers the running companion's version, or the sentence for the user when none can start.
JavaStatus start_java();

// Whether a Java pack is served from the program's resource folder `resources` (its `engines/java`),
// in which case the flavor runs on the pack and no companion is needed. Asked once, as the program
// starts (java_commands.h).
bool java_pack_present(const std::filesystem::path& resources);

// Starts a companion in the background where a usable JDK is found, so that the first Java run
// finds it ready: a JVM takes far longer than a frame to start. Returns at once. Not called where
// a Java pack is present.
void start_java_in_background();

// Kills every companion; later runs fail with the program's end. Called at exit.
void end_java_companions();


// Sentence for a JDK older than 17, for a launcher that won't start, naming the install.
std::string java_too_old_message(std::string_view version);
std::string java_broken_message(std::string_view java, std::string_view what);

// The companion program's bytes (a jar), embedded at build time; empty when the build had no javac.
std::string_view java_companion_jar();

}  // namespace glimmet
