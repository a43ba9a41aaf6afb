#include "emacs/emacs_runner.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>
#include <thread>

#include <glib.h>

#include "lib/own_files.h"
#include "lib/program_path.h"

extern "C" {
extern const char glimmet_runner_el[];
extern const char glimmet_runner_el_end[];
}

extern char** environ;

namespace glimmet {

const char* const emacs_not_found_message =
    "No Emacs found: install one (sudo apt install emacs-nox), or let Emacs* run the flavor";
const std::chrono::milliseconds emacs_time_limit{5000};
const std::chrono::milliseconds emacs_start_limit{10000};
const char* const program_ending_message = "Glimmet is closing";
const std::chrono::seconds stale_folder_age{60};

namespace {

constexpr std::chrono::milliseconds poll_interval{5};

// Folders are numbered across the whole process, so overlapping calls never share one.
std::atomic<unsigned long> folder_counter{0};

constexpr std::string_view folder_prefix = "glimmet-emacs-";

// The runs in progress: their folders and Emacs processes, so that the program's end can stop
// them and remove what they made. Never destroyed: it is used at exit.
struct LiveRuns {
  std::mutex mutex;
  bool ending = false;  // set at exit: no folder is made and no Emacs started after it
  std::set<std::string> folders;
  std::set<pid_t> processes;
};

LiveRuns& live_runs() {
  static LiveRuns* runs = new LiveRuns;
  return *runs;
}

// At the program's end: every Emacs still running is killed with its process group and waited
// for (not reaped: its run reaps it), then every folder of a run is removed.
void end_live_runs() {
  LiveRuns& runs = live_runs();
  std::lock_guard lock(runs.mutex);
  runs.ending = true;
  for (pid_t pid : runs.processes) {
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
  }
  for (const std::string& folder : runs.folders) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  runs.folders.clear();
}

std::string system_text(int error) { return std::strerror(error); }

// Writes `contents` into a new file that must not exist yet and is never reached through a link.
std::optional<std::string> write_new_file(const std::string& path, const std::string& contents) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return system_text(errno);
  size_t done = 0;
  while (done < contents.size()) {
    ssize_t n = write(fd, contents.data() + done, contents.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      int error = errno;
      close(fd);
      return system_text(error);
    }
    done += static_cast<size_t>(n);
  }
  if (close(fd) != 0) return system_text(errno);
  return std::nullopt;
}

// The most an answer Emacs writes for a run may hold: its cases' replaced texts, each at most the
// contract's 64 million characters, escaped as JSON.
constexpr std::uint64_t kEmacsAnswerLimit = std::uint64_t{1} << 30;

// Reads a whole file that Emacs wrote in the run's own folder as text, through the guarded door
// of the host's reads (never through a link, its type seen before any open, its size bounded); on
// failure the system's text.
bool read_file(const std::string& path, std::string& out, std::string& error) {
  Read read = read_own_file(path, kEmacsAnswerLimit);
  if (read.too_large) {
    error = "Emacs’s answer is over " + std::to_string(kEmacsAnswerLimit >> 20) + " MB";
    return false;
  }
  if (read.error != 0) {
    error = read.error == EINVAL ? "Emacs’s answer isn’t a regular file" : system_text(read.error);
    return false;
  }
  out = std::move(read.bytes);
  return true;
}

// The text as valid UTF-8 (anything else becomes U+FFFD), so that it can travel as JSON.
std::string valid_utf8(const std::string& text) {
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return text;
  gchar* fixed = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  std::string out(fixed);
  g_free(fixed);
  return out;
}

void remove_folder(const std::string& path) {
  LiveRuns& runs = live_runs();
  std::lock_guard lock(runs.mutex);
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
  runs.folders.erase(path);
}

// The process id in a folder name "glimmet-emacs-PID-N", or 0 when the name isn't one.
pid_t folder_owner(std::string_view name) {
  if (!name.starts_with(folder_prefix)) return 0;
  name.remove_prefix(folder_prefix.size());
  std::size_t dash = name.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash + 1 == name.size() || dash > 9) return 0;
  auto digits = [](std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (!digits(name.substr(0, dash)) || !digits(name.substr(dash + 1))) return 0;
  return static_cast<pid_t>(std::stol(std::string(name.substr(0, dash))));
}

std::string folder_base() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') {
    struct stat info{};
    if (stat(runtime, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == getuid()) return runtime;
  }
  return g_get_tmp_dir();
}

}  // namespace

EmacsPlaces emacs_places_from_environment() {
  EmacsPlaces places;
  if (const char* path = std::getenv("PATH")) places.path = path;
  places.fallbacks = {"/usr/local/bin/emacs", "/usr/bin/emacs"};
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
    places.fallbacks.push_back(std::string(home) + "/.local/bin/emacs");
  }
  return places;
}

std::optional<std::string> find_emacs(const EmacsPlaces& places) {
  if (places.path) {
    if (auto found = find_in_path(*places.path, "emacs")) return found;
  }
  for (const auto& candidate : places.fallbacks) {
    if (!candidate.empty() && candidate[0] == '/' && is_executable_file(candidate)) return candidate;
  }
  return std::nullopt;
}

std::optional<std::string> run_with_time_limit(const std::string& program, const std::vector<std::string>& arguments,
                                               const std::vector<std::pair<std::string, std::string>>& environment,
                                               std::chrono::milliseconds limit, const std::string& started_file) {
  std::vector<std::string> argv_text{program};
  argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::vector<std::string> env_text;
  for (char** e = environ; e && *e; ++e) {
    std::string entry(*e);
    bool replaced = false;
    for (const auto& [name, value] : environment) replaced = replaced || entry.rfind(name + "=", 0) == 0;
    if (!replaced) env_text.push_back(std::move(entry));
  }
  for (const auto& [name, value] : environment) env_text.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd = 0; fd <= 2; ++fd) posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t no_signals;
  sigemptyset(&no_signals);
  sigset_t default_signals;
  sigfillset(&default_signals);
  posix_spawnattr_setsigmask(&attributes, &no_signals);
  posix_spawnattr_setsigdefault(&attributes, &default_signals);
  // A group of its own, so that a time-out kills whatever Emacs started too.
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = 0;
  LiveRuns& runs = live_runs();
  int started = 0;
  {
    std::lock_guard lock(runs.mutex);
    started = runs.ending ? ECANCELED
                          : posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
    if (started == 0) runs.processes.insert(pid);
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (started == ECANCELED) return program_ending_message;
  if (started != 0) return "Couldn’t start Emacs: " + system_text(started);
  // Reaped only once no longer listed, so the program's end never signals a reused process id.
  auto reap = [&](int options) {
    {
      std::lock_guard lock(runs.mutex);
      runs.processes.erase(pid);
    }
    int status = 0;
    while (waitpid(pid, &status, options) < 0 && errno == EINTR) {
    }
    return status;
  };

  auto start = std::chrono::steady_clock::now();
  bool starting = !started_file.empty();
  for (;;) {
    // Looked at without reaping it: see `reap`.
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) < 0) {
      if (errno == EINTR) continue;
      int error = errno;
      reap(WNOHANG);
      return system_text(error);
    }
    if (info.si_pid == pid) {
      int status = reap(0);
      if (WIFEXITED(status)) {
        if (WEXITSTATUS(status) == 0) return std::nullopt;
        return "Emacs stopped with exit code: " + std::to_string(WEXITSTATUS(status));
      }
      return "Emacs stopped with signal: " + std::to_string(WTERMSIG(status));
    }
    const auto now = std::chrono::steady_clock::now();
    if (starting && access(started_file.c_str(), F_OK) == 0) {
      starting = false;
      start = now;
    }
    if (now - start > (starting ? emacs_start_limit : limit)) {
      kill(-pid, SIGKILL);
      kill(pid, SIGKILL);
      reap(0);
      if (starting) return "Emacs didn’t start within " + std::to_string(emacs_start_limit.count() / 1000) + " s.";
      return "Stopped after " + std::to_string(limit.count() / 1000) +
             " s. The pattern may be backtracking catastrophically.";
    }
    std::this_thread::sleep_for(poll_interval);
  }
}

EmacsFolder make_emacs_folder() {
  static std::once_flag first;
  std::call_once(first, [] {
    std::atexit(end_live_runs);
    remove_stale_emacs_folders();
  });
  const std::string base = folder_base();
  const std::string prefix = base + (base.back() == '/' ? "" : "/") + std::string(folder_prefix) + std::to_string(getpid()) + "-";
  LiveRuns& runs = live_runs();
  std::lock_guard lock(runs.mutex);
  if (runs.ending) return {{}, program_ending_message};
  // A name already taken (perhaps by someone else) is never reused: the next number is tried.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    std::string path = prefix + std::to_string(folder_counter.fetch_add(1));
    if (mkdir(path.c_str(), 0700) == 0) {
      runs.folders.insert(path);
      return {path, {}};
    }
    if (errno != EEXIST) return {{}, system_text(errno)};
  }
  return {{}, system_text(EEXIST)};
}

int remove_stale_emacs_folders() {
  const std::string base = folder_base();
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(base.c_str()), closedir);
  if (!dir) return 0;
  const auto now = std::chrono::system_clock::now();
  int removed = 0;
  while (struct dirent* entry = readdir(dir.get())) {
    pid_t owner = folder_owner(entry->d_name);
    // Only a run of a process that has ended: one still alive (this one too) may be using it.
    if (owner <= 0 || owner == getpid() || kill(owner, 0) == 0 || errno != ESRCH) continue;
    struct stat info{};
    if (fstatat(dirfd(dir.get()), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISDIR(info.st_mode) || info.st_uid != getuid()) continue;
    // A run changes its folder at least every time limit; one left alone longer is no run's.
    auto changed = std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
        std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
    if (now - changed < stale_folder_age) continue;
    std::error_code error;
    std::filesystem::remove_all(std::filesystem::path(base) / entry->d_name, error);
    if (!error) ++removed;
  }
  return removed;
}

std::string runner_script() { return std::string(glimmet_runner_el, glimmet_runner_el_end); }

EmacsRun run_emacs(const std::string& cases, const std::optional<std::string>& emacs) {
  if (!emacs) return {false, {}, emacs_not_found_message};
  EmacsFolder folder = make_emacs_folder();
  if (folder.path.empty()) return {false, {}, folder.error};
  const std::string runner = folder.path + "/runner.el";
  const std::string cases_file = folder.path + "/cases.json";
  const std::string results_file = folder.path + "/results.json";
  const std::string started_file = folder.path + "/started";
  EmacsRun outcome;
  if (auto failed = write_new_file(runner, runner_script())) {
    outcome.error = *failed;
  } else if (auto failed_cases = write_new_file(cases_file, cases)) {
    outcome.error = *failed_cases;
  } else if (auto failed_run = run_with_time_limit(*emacs, {"-Q", "--batch", "-l", runner},
                                                   {{"CASES", cases_file}, {"RESULTS", results_file}, {"STARTED", started_file}},
                                                   emacs_time_limit, started_file)) {
    outcome.error = *failed_run;
  } else {
    std::string text;
    if (read_file(results_file, text, outcome.error)) {
      outcome.ok = true;
      outcome.text = valid_utf8(text);
    }
  }
  remove_folder(folder.path);
  return outcome;
}

std::optional<std::string> emacs_version(const std::optional<std::string>& emacs) {
  if (!emacs) return std::nullopt;
  EmacsFolder folder = make_emacs_folder();
  if (folder.path.empty()) return std::nullopt;
  const std::string version_file = folder.path + "/version";
  std::optional<std::string> answer;
  // The path travels in the environment, never inside the Lisp text.
  if (!run_with_time_limit(*emacs,
                           {"-Q", "--batch", "--eval",
                            "(with-temp-file (getenv \"GLIMMET_VERSION_FILE\") (insert emacs-version))"},
                           {{"GLIMMET_VERSION_FILE", version_file}}, emacs_start_limit)) {
    std::string text;
    std::string error;
    if (read_file(version_file, text, error)) answer = valid_utf8(text);
  }
  remove_folder(folder.path);
  return answer;
}

}  // namespace glimmet
