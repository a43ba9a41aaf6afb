#include "java/java_companion.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <future>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "lib/own_files.h"
#include "lib/program_path.h"

extern "C" {
extern const char glimmet_java_jar[];
extern const char glimmet_java_jar_end[];
}

extern char** environ;

namespace glimmet {

const char* const java_not_found_message =
    "No Java found: install a JDK 17 or later (sudo apt install default-jdk-headless) to run the Java flavor.";
const char* const java_stopped_message = "The run was stopped.";
const char* const java_busy_message =
    "Java was busy with other runs: none of its companions was free within 30 s. Try again once they have finished.";
const std::chrono::milliseconds java_backstop_limit{120000};
const std::chrono::milliseconds java_wait_limit{30000};
const std::chrono::milliseconds java_start_limit{60000};

std::string java_too_old_message(std::string_view version) {
  std::string named = version.empty() ? "The installed Java" : "The installed Java " + std::string(version);
  return named + " is older than 17: install a newer JDK (sudo apt install default-jdk-headless) to run the Java flavor.";
}

std::string java_broken_message(std::string_view java, std::string_view what) {
  return "The installed Java (" + std::string(java) + ") didn’t start (" + std::string(what) +
         "): reinstall it (sudo apt install default-jdk-headless) to run the Java flavor.";
}

std::string_view java_companion_jar() {
  return {glimmet_java_jar, static_cast<std::size_t>(glimmet_java_jar_end - glimmet_java_jar)};
}

namespace {

constexpr const char* program_ending = "Glimmet is closing";
// Companions at most, running, ready and starting together: the main road, a tool's worker and the
// Files tab's workers may run Java at once, and each JVM holds tens of megabytes.
constexpr std::size_t max_companions = 4;
// The largest answer read back: the replaced text is bounded by the run's own cap well below it.
constexpr std::uint32_t max_frame = 1u << 30;

using Clock = std::chrono::steady_clock;

// Reads exactly `size` bytes before `deadline`; false on end of input, an error or the deadline.
bool read_exactly(int fd, char* into, std::size_t size, Clock::time_point deadline) {
  std::size_t done = 0;
  while (done < size) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd watch{fd, POLLIN, 0};
    int ready = poll(&watch, 1, static_cast<int>(std::min<long long>(left, 1000)));
    if (ready < 0 && errno != EINTR) return false;
    if (ready <= 0) continue;
    ssize_t n = read(fd, into + done, size - done);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool read_frame(int fd, std::string& out, Clock::time_point deadline) {
  unsigned char head[4];
  if (!read_exactly(fd, reinterpret_cast<char*>(head), 4, deadline)) return false;
  std::uint32_t size = (std::uint32_t{head[0]} << 24) | (std::uint32_t{head[1]} << 16) | (std::uint32_t{head[2]} << 8) | head[3];
  if (size > max_frame) return false;
  out.resize(size);
  return read_exactly(fd, out.data(), size, deadline);
}

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool write_frame(int fd, std::string_view payload) {
  if (payload.size() > max_frame) return false;
  auto size = static_cast<std::uint32_t>(payload.size());
  const char head[4] = {static_cast<char>(size >> 24), static_cast<char>(size >> 16), static_cast<char>(size >> 8),
                        static_cast<char>(size)};
  return write_all(fd, head, 4) && write_all(fd, payload.data(), payload.size());
}

// The text a memory file holds, at most `limit` bytes.
std::string read_memory_file(int fd, std::size_t limit) {
  std::string text(limit, '\0');
  ssize_t n = pread(fd, text.data(), limit, 0);
  text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return text;
}

// The field `"version":"…"` of the companion's first frame.
std::string version_in(const std::string& hello) {
  const std::string key = "\"version\":\"";
  auto at = hello.find(key);
  if (at == std::string::npos) return {};
  auto end = hello.find('"', at + key.size());
  return end == std::string::npos ? std::string() : hello.substr(at + key.size(), end - at - key.size());
}

struct Companion {
  pid_t pid = -1;
  int socket = -1;
  int errors = -1;
  std::string version;
  bool stopped = false;  // killed on purpose (guarded by the pool's mutex)
  std::string text_key;  // the key of the text it keeps, empty for none (guarded by the pool's mutex)

  ~Companion() {
    if (pid > 0) {
      kill(-pid, SIGKILL);
      kill(pid, SIGKILL);
      while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
    if (socket >= 0) close(socket);
    if (errors >= 0) close(errors);
  }
};

// The environment of a companion: the host's, without the variables through which the JVM takes
// options of its own (they could lift its bounds or load agents into it).
std::vector<std::string> companion_environment() {
  std::vector<std::string> out;
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    if (entry.starts_with("JAVA_TOOL_OPTIONS=") || entry.starts_with("_JAVA_OPTIONS=") || entry.starts_with("JDK_JAVA_OPTIONS=")) continue;
    out.emplace_back(entry);
  }
  return out;
}

// Classifies a start that gave no first frame from what the JVM wrote on its standard error.
std::string start_failure(const std::string& java, const std::string& errors) {
  if (errors.find("UnsupportedClassVersionError") != std::string::npos) {
    return java_too_old_message(java_release_version(java).value_or(""));
  }
  std::string first = errors.substr(0, errors.find('\n'));
  while (!first.empty() && (first.back() == '\r' || first.back() == ' ')) first.pop_back();
  if (first.size() > 200) first = first.substr(0, 200) + "…";
  return java_broken_message(java, first.empty() ? "it ended without a word" : first);
}

// A companion's process as it starts, told to the pool from the parent right after the fork and
// again once its start is over, so that the program's end can kill one still starting; answers
// false when the program is already ending (then the start gives up at once).
bool launch_began(pid_t pid);
void launch_ended(pid_t pid);

std::variant<std::unique_ptr<Companion>, std::string> start_companion(const std::string& java) {
  std::string_view jar = java_companion_jar();
  if (jar.empty()) return std::string("This Glimmet was built without its Java companion (no javac at build time).");

  int jar_fd = memfd_create("glimmet-java.jar", MFD_CLOEXEC);
  int error_fd = memfd_create("glimmet-java-errors", MFD_CLOEXEC);
  int pair[2] = {-1, -1};
  int exec_pipe[2] = {-1, -1};
  auto close_all = [&] {
    for (int fd : {jar_fd, error_fd, pair[0], pair[1], exec_pipe[0], exec_pipe[1]}) {
      if (fd >= 0) close(fd);
    }
  };
  if (jar_fd < 0 || error_fd < 0 || socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0 ||
      pipe2(exec_pipe, O_CLOEXEC) != 0) {
    std::string text = std::strerror(errno);
    close_all();
    return java_broken_message(java, text);
  }
  std::size_t written = 0;
  while (written < jar.size()) {
    ssize_t n = write(jar_fd, jar.data() + written, jar.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      std::string text = std::strerror(errno);
      close_all();
      return java_broken_message(java, text);
    }
    written += static_cast<std::size_t>(n);
  }

  // Everything the child needs is made before the fork: after it, only system calls. The first
  // heap is large enough that a replacement on a megabyte's text, kept with its matches and
  // pieces, fits in the young generation: from 16 MB, each such run paid full collections.
  std::vector<std::string> argv_text{java,
                                     "-Xms96m",
                                     "-Xmx768m",
                                     "-Xss16m",
                                     "-XX:+UseSerialGC",
                                     "-XX:-UsePerfData",
                                     "-XX:ErrorFile=/dev/null",
                                     "-XX:-HeapDumpOnOutOfMemoryError",
                                     "-Xshare:auto",
                                     "-Djava.awt.headless=true",
                                     "--add-opens=java.base/java.util.regex=ALL-UNNAMED",
                                     "-cp",
                                     "/proc/self/fd/3",
                                     "GlimmetJava"};
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text = companion_environment();
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  const char* program = java.c_str();

  pid_t pid = fork();
  if (pid < 0) {
    std::string text = std::strerror(errno);
    close_all();
    return java_broken_message(java, text);
  }
  if (pid == 0) {
    setpgid(0, 0);
    // No network: a network namespace of its own, which only holds a loopback that is down. Where
    // the system allows no user namespaces, the companion runs without (it opens no socket).
    unshare(CLONE_NEWUSER | CLONE_NEWNET);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGPIPE, SIG_DFL);
    if (dup2(pair[1], 0) < 0 || dup2(pair[1], 1) < 0 || dup2(error_fd, 2) < 0) _exit(127);
    if (jar_fd == 3) {
      fcntl(3, F_SETFD, 0);
    } else if (dup2(jar_fd, 3) < 0) {
      _exit(127);
    }
    execve(program, argv.data(), envp.data());
    int failed = errno;
    ssize_t ignored = write(exec_pipe[1], &failed, sizeof failed);
    (void)ignored;
    _exit(127);
  }
  close(pair[1]);
  pair[1] = -1;
  close(exec_pipe[1]);
  exec_pipe[1] = -1;
  close(jar_fd);
  jar_fd = -1;

  auto companion = std::make_unique<Companion>();
  companion->pid = pid;
  companion->socket = pair[0];
  companion->errors = error_fd;
  pair[0] = -1;
  error_fd = -1;
  if (!launch_began(pid)) return std::string(program_ending);
  struct LaunchEnds {
    pid_t pid;
    ~LaunchEnds() { launch_ended(pid); }
  } launch_ends{pid};

  int exec_error = 0;
  ssize_t got;
  while ((got = read(exec_pipe[0], &exec_error, sizeof exec_error)) < 0 && errno == EINTR) {
  }
  close(exec_pipe[0]);
  exec_pipe[0] = -1;
  if (got > 0) return java_broken_message(java, std::strerror(exec_error));

  std::string hello;
  if (!read_frame(companion->socket, hello, Clock::now() + java_start_limit) || version_in(hello).empty()) {
    std::string errors = read_memory_file(companion->errors, 16384);
    return start_failure(java, errors);
  }
  companion->version = version_in(hello);
  return companion;
}

// A run waiting for a companion.
struct Waiting {
  std::string session;
  std::vector<std::uint8_t> request;
  KeptTextRoute text;  // the kept text the request names, and whether it carries it
  JavaDone done;
  Clock::time_point until;  // answered `java_busy_message` when no companion took it by then
  bool carried_before = false;  // went once to a companion that ended without a word
};

// How many stopped sessions are remembered: a run of one may reach the host after its stop.
constexpr std::size_t remembered_stops = 256;

struct Pool {
  std::mutex mutex;
  std::condition_variable changed;
  bool ending = false;
  std::vector<std::unique_ptr<Companion>> ready;
  std::vector<std::pair<std::unique_ptr<Companion>, std::string>> running;
  std::size_t starting = 0;
  std::vector<pid_t> launching;  // the processes of the starts under way, once forked
  std::string version;  // of the last companion started
  // The runs waiting, in the order they came; the threads that serve them (one per companion in
  // use at most); whether the thread that ends overlong waits runs.
  std::deque<std::unique_ptr<Waiting>> waiting;
  std::size_t servers = 0;
  bool timekeeper = false;
  std::deque<std::string> stopped;  // the sessions stopped last, oldest first

  std::size_t count() const { return ready.size() + running.size() + starting; }
  bool was_stopped(const std::string& session) const {
    return std::find(stopped.begin(), stopped.end(), session) != stopped.end();
  }
};

Pool& pool() {
  static Pool* the_pool = [] {
    auto* made = new Pool;
    std::atexit(end_java_companions);
    return made;
  }();
  return *the_pool;
}

bool launch_began(pid_t pid) {
  Pool& p = pool();
  std::lock_guard lock(p.mutex);
  if (p.ending) return false;
  p.launching.push_back(pid);
  return true;
}

void launch_ended(pid_t pid) {
  Pool& p = pool();
  std::lock_guard lock(p.mutex);
  std::erase(p.launching, pid);
}

// Starts a companion with the lock released; answers it or the sentence.
std::variant<std::unique_ptr<Companion>, std::string> start_unlocked(Pool& p, std::unique_lock<std::mutex>& lock) {
  ++p.starting;
  lock.unlock();
  auto java = find_java(java_places_from_environment());
  std::variant<std::unique_ptr<Companion>, std::string> made =
      java ? start_companion(*java) : std::variant<std::unique_ptr<Companion>, std::string>(std::string(java_not_found_message));
  lock.lock();
  --p.starting;
  if (auto* companion = std::get_if<std::unique_ptr<Companion>>(&made)) p.version = (*companion)->version;
  p.changed.notify_all();
  return made;
}

// Keeps one companion ready beside the running ones: a JVM takes far longer than a frame to start,
// and a run stopped for taking too long must find the next one waiting.
void keep_one_ready(Pool& p) {
  if (p.ending || !p.ready.empty() || p.starting > 0 || p.count() >= max_companions) return;
  ++p.starting;
  std::thread([&p] {
    auto java = find_java(java_places_from_environment());
    auto made = java ? start_companion(*java) : std::variant<std::unique_ptr<Companion>, std::string>(std::string());
    std::unique_lock lock(p.mutex);
    --p.starting;
    if (auto* companion = std::get_if<std::unique_ptr<Companion>>(&made)) {
      p.version = (*companion)->version;
      if (!p.ending) p.ready.push_back(std::move(*companion));
    }
    p.changed.notify_all();
  }).detach();
}

}  // namespace

JavaPlaces java_places_from_environment() {
  JavaPlaces places;
  if (const char* home = std::getenv("JAVA_HOME"); home && home[0] == '/') places.java_home = home;
  if (const char* path = std::getenv("PATH")) places.path = path;
  return places;
}

std::optional<std::string> find_java(const JavaPlaces& places) {
  if (places.java_home && !places.java_home->empty() && (*places.java_home)[0] == '/') {
    std::string candidate = *places.java_home + (places.java_home->back() == '/' ? "" : "/") + "bin/java";
    if (is_executable_file(candidate)) return candidate;
  }
  if (places.path) return find_in_path(*places.path, "java");
  return std::nullopt;
}

std::optional<std::string> java_release_version(const std::string& java) {
  std::error_code error;
  std::filesystem::path real = std::filesystem::canonical(java, error);
  if (error) return std::nullopt;
  // A system file, through a link where the JDK's folder has one; read through the guarded door
  // of the host's reads all the same (a FIFO or a device under its name is never opened).
  constexpr std::uint64_t kReleaseFileLimit = 1 << 20;
  Read read = read_own_file(real.parent_path().parent_path() / "release", kReleaseFileLimit, OwnLinks::follow);
  if (failed(read)) return std::nullopt;
  std::istringstream release(read.bytes);
  std::string line;
  const std::string key = "JAVA_VERSION=";
  while (std::getline(release, line)) {
    if (!line.starts_with(key)) continue;
    std::string value = line.substr(key.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    if (!value.empty()) return value;
  }
  return std::nullopt;
}

int java_major_version(std::string_view version) {
  auto number = [&](std::size_t& at) {
    int value = 0;
    bool any = false;
    while (at < version.size() && version[at] >= '0' && version[at] <= '9' && value < 100000) {
      value = value * 10 + (version[at++] - '0');
      any = true;
    }
    return any ? value : -1;
  };
  std::size_t at = 0;
  int first = number(at);
  if (first < 0) return 0;
  if (first == 1 && at < version.size() && version[at] == '.') {
    ++at;
    int second = number(at);
    return second < 0 ? 0 : second;
  }
  return first;
}

JavaStatus installed_java_status() {
  JavaStatus status;
  {
    Pool& p = pool();
    std::lock_guard lock(p.mutex);
    if (!p.version.empty() && (!p.ready.empty() || !p.running.empty())) {
      status.usable = true;
      status.version = p.version;
      return status;
    }
  }
  auto java = find_java(java_places_from_environment());
  if (!java) {
    status.error = java_not_found_message;
    return status;
  }
  status.version = java_release_version(*java).value_or("");
  int major = java_major_version(status.version);
  if (major != 0 && major < 17) {
    status.error = java_too_old_message(status.version);
    return status;
  }
  status.usable = true;
  return status;
}

JavaStatus start_java() {
  Pool& p = pool();
  std::unique_lock lock(p.mutex);
  JavaStatus status;
  for (;;) {
    if (p.ending) {
      status.error = program_ending;
      return status;
    }
    if (!p.ready.empty() || !p.running.empty()) {
      status.usable = true;
      status.version = p.version;
      return status;
    }
    if (p.starting > 0) {
      p.changed.wait(lock);
      if (p.starting > 0 || !p.ready.empty() || !p.running.empty()) continue;
    }
    auto made = start_unlocked(p, lock);
    if (auto* failure = std::get_if<std::string>(&made)) {
      status.error = *failure;
      return status;
    }
    if (!p.ending) p.ready.push_back(std::move(std::get<std::unique_ptr<Companion>>(made)));
  }
}

namespace {

// Whether an idle companion is still there: one that ended has closed its end of the socket, and
// an idle one has nothing to say.
bool still_there(const Companion& companion) {
  pollfd watch{companion.socket, POLLIN, 0};
  int ready = poll(&watch, 1, 0);
  return ready == 0 || (ready < 0 && errno == EINTR);
}

// A ready companion for a request naming `key`: the one that keeps its text, else the last made
// ready; null when none is. Those found ended go to `gone`, to be reaped without the lock.
std::unique_ptr<Companion> take_ready(Pool& p, const std::string& key, std::vector<std::unique_ptr<Companion>>& gone) {
  for (auto it = p.ready.begin(); it != p.ready.end();) {
    if (still_there(**it)) {
      ++it;
    } else {
      gone.push_back(std::move(*it));
      it = p.ready.erase(it);
    }
  }
  if (p.ready.empty()) return nullptr;
  auto holder = std::find_if(p.ready.begin(), p.ready.end(), [&](const auto& ready) { return !key.empty() && ready->text_key == key; });
  if (holder == p.ready.end()) holder = p.ready.end() - 1;
  std::unique_ptr<Companion> taken = std::move(*holder);
  p.ready.erase(holder);
  return taken;
}

// Hands `answer` to `done` with the lock released.
void answer_unlocked(std::unique_lock<std::mutex>& lock, const JavaDone& done, JavaAnswer answer) {
  lock.unlock();
  done(std::move(answer));
  lock.lock();
}

// Carries `run` to `companion` and reads its answer, with the lock released meanwhile; nothing
// when the companion had ended before it took the request (the run may go to another one). A
// companion that ends while idle may still take a request into its socket as it goes; one that then
// ends without a byte of answer or a word on its error output, before the run's backstop, is taken
// for such a one, once per run.
std::optional<JavaAnswer> carry(Pool& p, std::unique_lock<std::mutex>& lock, std::unique_ptr<Companion> companion, const Waiting& run) {
  Companion* own = companion.get();
  p.running.emplace_back(std::move(companion), run.session);
  keep_one_ready(p);
  lock.unlock();

  JavaAnswer answer;
  std::string_view request(reinterpret_cast<const char*>(run.request.data()), run.request.size());
  bool sent = write_frame(own->socket, request);
  auto backstop = Clock::now() + java_backstop_limit;
  answer.ok = sent && read_frame(own->socket, answer.bytes, backstop);
  bool unanswered = answer.bytes.empty() && Clock::now() < backstop;

  lock.lock();
  auto at = std::find_if(p.running.begin(), p.running.end(), [&](const auto& entry) { return entry.first.get() == own; });
  std::unique_ptr<Companion> back = std::move(at->first);
  p.running.erase(at);
  if (answer.ok && !p.ending) {
    // A companion keeps the text a request carried under its key (in place of the one before); one
    // that was sent only the key either keeps it already or answered that it doesn't.
    if (!run.text.key.empty() && run.text.carried) back->text_key = run.text.key;
    p.ready.push_back(std::move(back));
    p.changed.notify_all();
    return answer;
  }
  bool stopped = back->stopped;
  lock.unlock();
  std::string errors = read_memory_file(back->errors, 16384);
  back.reset();  // kills and reaps it
  lock.lock();
  p.changed.notify_all();
  keep_one_ready(p);
  answer.ok = false;
  answer.bytes.clear();
  if (p.ending) {
    answer.error = program_ending;
  } else if (stopped) {
    answer.error = java_stopped_message;
  } else if (!sent || (unanswered && errors.empty() && !run.carried_before)) {
    return std::nullopt;
  } else {
    std::string first = errors.substr(0, errors.find('\n'));
    answer.error = "Java stopped before it answered" + (first.empty() ? std::string(".") : " (" + first.substr(0, 200) + ").");
  }
  return answer;
}

// Serves the waiting runs in the order they came, one at a time, each on a companion of its own,
// until none waits: the pool starts one such thread per companion in use at most.
void serve(Pool& p) {
  std::unique_lock lock(p.mutex);
  std::vector<std::unique_ptr<Companion>> gone;
  for (;;) {
    if (!gone.empty()) {
      lock.unlock();
      gone.clear();  // kills and reaps them
      lock.lock();
      keep_one_ready(p);
    }
    if (p.waiting.empty()) break;
    std::unique_ptr<Companion> companion = take_ready(p, p.waiting.front()->text.key, gone);
    if (!companion && !gone.empty()) continue;
    if (!companion) {
      if (p.starting > 0 || p.count() >= max_companions) {
        p.changed.wait(lock);
        continue;
      }
      auto made = start_unlocked(p, lock);
      if (auto* failure = std::get_if<std::string>(&made)) {
        if (p.waiting.empty()) continue;
        std::unique_ptr<Waiting> run = std::move(p.waiting.front());
        p.waiting.pop_front();
        answer_unlocked(lock, run->done, {false, {}, *failure});
        continue;
      }
      companion = std::move(std::get<std::unique_ptr<Companion>>(made));
      if (p.ending) {
        gone.push_back(std::move(companion));
        continue;
      }
      if (p.waiting.empty()) {
        p.ready.push_back(std::move(companion));
        p.changed.notify_all();
        continue;
      }
    }
    std::unique_ptr<Waiting> run = std::move(p.waiting.front());
    p.waiting.pop_front();
    std::optional<JavaAnswer> answer = carry(p, lock, std::move(companion), *run);
    if (!answer) {
      // The companion had ended while idle, just as the run came: the run goes to another.
      if (p.was_stopped(run->session)) {
        answer = JavaAnswer{false, {}, java_stopped_message};
      } else {
        run->carried_before = true;
        p.waiting.push_front(std::move(run));
        continue;
      }
    }
    answer_unlocked(lock, run->done, std::move(*answer));
  }
  --p.servers;
  p.changed.notify_all();
}

// Answers the runs that waited past their limit, as long as any waits.
void keep_time(Pool& p) {
  std::unique_lock lock(p.mutex);
  while (!p.waiting.empty()) {
    auto now = Clock::now();
    auto earliest = Clock::time_point::max();
    std::vector<std::unique_ptr<Waiting>> over;
    for (auto it = p.waiting.begin(); it != p.waiting.end();) {
      if ((*it)->until <= now) {
        over.push_back(std::move(*it));
        it = p.waiting.erase(it);
      } else {
        earliest = std::min(earliest, (*it)->until);
        ++it;
      }
    }
    if (over.empty()) {
      p.changed.wait_until(lock, earliest);
      continue;
    }
    lock.unlock();
    for (auto& run : over) run->done({false, {}, java_busy_message});
    lock.lock();
  }
  p.timekeeper = false;
}

}  // namespace

void queue_java_run(std::string session, std::vector<std::uint8_t> request, JavaDone done, std::chrono::milliseconds wait_limit,
                    KeptTextRoute text) {
  Pool& p = pool();
  std::unique_lock lock(p.mutex);
  const char* refused = p.ending ? program_ending : p.was_stopped(session) ? java_stopped_message : nullptr;
  if (refused) {
    lock.unlock();
    done({false, {}, refused});
    return;
  }
  auto run = std::make_unique<Waiting>();
  run->text = std::move(text);
  run->session = std::move(session);
  run->request = std::move(request);
  run->done = std::move(done);
  run->until = Clock::now() + wait_limit;
  p.waiting.push_back(std::move(run));
  if (p.servers < max_companions && p.servers < p.waiting.size() + p.running.size()) {
    ++p.servers;
    std::thread([&p] { serve(p); }).detach();
  }
  if (!p.timekeeper) {
    p.timekeeper = true;
    std::thread([&p] { keep_time(p); }).detach();
  }
  p.changed.notify_all();
}

JavaAnswer run_java(const std::string& session, std::string_view request, std::chrono::milliseconds wait_limit, KeptTextRoute text) {
  auto answered = std::make_shared<std::promise<JavaAnswer>>();
  auto answer = answered->get_future();
  queue_java_run(session, std::vector<std::uint8_t>(request.begin(), request.end()),
                 [answered](JavaAnswer given) { answered->set_value(std::move(given)); }, wait_limit, std::move(text));
  return answer.get();
}

bool stop_java_session(const std::string& session) {
  Pool& p = pool();
  std::vector<std::unique_ptr<Waiting>> dropped;
  bool found = false;
  {
    std::lock_guard lock(p.mutex);
    if (!p.was_stopped(session)) {
      p.stopped.push_back(session);
      if (p.stopped.size() > remembered_stops) p.stopped.pop_front();
    }
    for (auto& [companion, owner] : p.running) {
      if (owner != session || companion->stopped) continue;
      companion->stopped = true;
      // The run's own thread sees its input end, reaps the process and answers.
      kill(-companion->pid, SIGKILL);
      kill(companion->pid, SIGKILL);
      found = true;
    }
    for (auto it = p.waiting.begin(); it != p.waiting.end();) {
      if ((*it)->session == session) {
        dropped.push_back(std::move(*it));
        it = p.waiting.erase(it);
      } else {
        ++it;
      }
    }
    p.changed.notify_all();
  }
  for (auto& run : dropped) run->done({false, {}, java_stopped_message});
  return found || !dropped.empty();
}

bool java_pack_present(const std::filesystem::path& resources) {
  std::error_code error;
  return !resources.empty() && std::filesystem::exists(resources / "engines" / "java" / "java.mjs", error);
}

void start_java_in_background() {
  std::thread([] {
    if (!installed_java_status().usable) return;
    start_java();
  }).detach();
}

void end_java_companions() {
  Pool& p = pool();
  std::vector<std::unique_ptr<Companion>> ending;
  std::deque<std::unique_ptr<Waiting>> dropped;
  {
    std::unique_lock lock(p.mutex);
    p.ending = true;
    for (auto& companion : p.ready) ending.push_back(std::move(companion));
    p.ready.clear();
    for (auto& [companion, owner] : p.running) {
      companion->stopped = true;
      kill(-companion->pid, SIGKILL);
      kill(companion->pid, SIGKILL);
    }
    // A start under way is killed too, and waited for: its read of the companion's first word
    // then fails at once, and no companion is left to outlive this call.
    for (pid_t pid : p.launching) {
      kill(-pid, SIGKILL);
      kill(pid, SIGKILL);
    }
    dropped.swap(p.waiting);
    p.changed.notify_all();
    p.changed.wait_for(lock, java_start_limit, [&p] { return p.starting == 0; });
  }
  for (auto& run : dropped) run->done({false, {}, program_ending});
  ending.clear();  // kills and reaps the ready ones
}

}  // namespace glimmet
