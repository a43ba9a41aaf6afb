#include "emacs/emacs_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "lib/test_folder.h"

namespace glimmet {
namespace {

namespace fs = std::filesystem;

// A fake `emacs`: a shell script with the given body, made executable.
std::string fake_emacs(const TestFolder& folder, const std::string& dir, const std::string& body) {
  auto path = folder.write(dir + "/emacs", "#!/bin/sh\n" + body + "\n");
  fs::permissions(path, fs::perms::owner_all);
  return path.string();
}

// Every run makes its private folder under $XDG_RUNTIME_DIR; the tests point it at their own.
class EmacsRunner : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    if (old) saved_ = old;
    fs::create_directories(runtime());
    fs::permissions(runtime(), fs::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", runtime().c_str(), 1);
  }
  void TearDown() override {
    if (saved_) setenv("XDG_RUNTIME_DIR", saved_->c_str(), 1);
    else unsetenv("XDG_RUNTIME_DIR");
  }
  fs::path runtime() const { return folder_.path() / "runtime"; }
  bool runtime_is_empty() const { return fs::is_empty(runtime()); }

  TestFolder folder_;
  std::optional<std::string> saved_;
};

TEST_F(EmacsRunner, FindsTheFirstAbsolutePathFolderThenTheFallbacks) {
  std::string first = fake_emacs(folder_, "a", "exit 0");
  std::string second = fake_emacs(folder_, "b", "exit 0");
  std::string a = (folder_.path() / "a").string();
  std::string b = (folder_.path() / "b").string();
  std::string none = (folder_.path() / "none").string();
  fs::create_directories(folder_.path() / "dir/emacs");  // a folder named emacs does not count
  folder_.write("plain/emacs", "not executable");       // nor does a file that cannot run
  std::string dir = (folder_.path() / "dir").string();
  std::string plain = (folder_.path() / "plain").string();

  struct Case {
    std::optional<std::string> path;
    std::vector<std::string> fallbacks;
    std::optional<std::string> found;
  } cases[] = {
      {none + ":" + b + ":" + a, {}, second},
      {dir + ":" + plain + ":" + a, {}, first},
      {none, {second}, second},
      {std::nullopt, {none + "/emacs", first}, first},
      {"", {}, std::nullopt},
      {b + "/", {}, second},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(find_emacs({c.path, c.fallbacks}), c.found) << c.path.value_or("(unset)");
  }
}

TEST_F(EmacsRunner, NeverTrustsTheCurrentFolderOnPath) {
  fake_emacs(folder_, "rel", "exit 0");
  fake_emacs(folder_, ".", "exit 0");
  fs::path old = fs::current_path();
  fs::current_path(folder_.path());
  // Empty entries and relative ones name the current folder.
  for (const char* path : {"", ":", "rel", ".", "::rel:"}) {
    EXPECT_EQ(find_emacs({std::string(path), {"emacs", "rel/emacs"}}), std::nullopt) << path;
  }
  fs::current_path(old);
}

TEST_F(EmacsRunner, ReportsHowEmacsEnded) {
  struct Case {
    std::string body;
    std::string error;
  } cases[] = {
      {"exit 3", "Emacs stopped with exit code: 3"},
      {"kill -TERM $$", "Emacs stopped with signal: 15"},
      {"exit 0", "No such file or directory"},  // ended without writing results.json
  };
  for (const auto& c : cases) {
    std::string emacs = fake_emacs(folder_, "bin", c.body);
    EmacsRun run = run_emacs("[]", emacs);
    EXPECT_FALSE(run.ok) << c.body;
    EXPECT_EQ(run.error, c.error) << c.body;
    EXPECT_TRUE(runtime_is_empty()) << c.body;
  }
}

// The run's limit counts from the moment runner.el begins (it makes $STARTED); Emacs's own start,
// slow on a busy machine, has a bound of its own.
TEST_F(EmacsRunner, StopsEmacsAfterTheLimitsAndRemovesTheFolder) {
  struct Case {
    std::string body;
    std::string error;  // empty: the run answers
    std::chrono::seconds at_most;
  } cases[] = {
      {": > \"$STARTED\"\nsleep 30", "Stopped after 5 s. The pattern may be backtracking catastrophically.", std::chrono::seconds(10)},
      {"sleep 30", "Emacs didn’t start within 10 s.", std::chrono::seconds(15)},
      {"sleep 6\n: > \"$STARTED\"\ncat \"$CASES\" > \"$RESULTS\"", "", std::chrono::seconds(15)},
  };
  for (const auto& c : cases) {
    std::string emacs = fake_emacs(folder_, "bin", c.body);
    auto started = std::chrono::steady_clock::now();
    EmacsRun run = run_emacs("[]", emacs);
    auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(run.error, c.error) << c.body;
    EXPECT_EQ(run.ok, c.error.empty()) << c.body;
    EXPECT_LT(took, c.at_most) << c.body;
    EXPECT_TRUE(runtime_is_empty()) << c.body;
  }
}

TEST_F(EmacsRunner, HandsTheCasesOverAsFilesNamedInTheEnvironment) {
  // The fake copies the cases to the results and checks that runner.el is the embedded script.
  std::string emacs = fake_emacs(folder_, "bin",
                                 "[ \"$1 $2 $3\" = \"-Q --batch -l\" ] || exit 7\n"
                                 "[ -s \"$4\" ] || exit 8\n"
                                 "[ \"$(stat -c %a \"$(dirname \"$4\")\")\" = 700 ] || exit 9\n"
                                 "cat \"$CASES\" > \"$RESULTS\"");
  std::string cases = R"json([{"pattern":"\"); (shell-command \"x\")","text":"é"}])json";
  EmacsRun run = run_emacs(cases, emacs);
  ASSERT_TRUE(run.ok) << run.error;
  EXPECT_EQ(run.text, cases);
  EXPECT_TRUE(runtime_is_empty());
  EXPECT_NE(runner_script().find("lexical-binding: t"), std::string::npos);
}

TEST_F(EmacsRunner, NamesNoEmacsWhenThereIsNone) {
  EXPECT_EQ(run_emacs("[]", std::nullopt).error, emacs_not_found_message);
  EXPECT_EQ(emacs_version(std::nullopt), std::nullopt);
  EXPECT_EQ(run_with_time_limit((folder_.path() / "missing").string(), {}, {}, emacs_time_limit),
            "Couldn’t start Emacs: No such file or directory");
}

TEST_F(EmacsRunner, NeverReusesAFolderSomeoneElseMadeFirst) {
  EmacsFolder first = make_emacs_folder();
  ASSERT_FALSE(first.path.empty()) << first.error;
  // Plant the next name, as another user of a shared temporary folder could.
  std::string prefix = first.path.substr(0, first.path.rfind('-') + 1);
  unsigned long n = std::stoul(first.path.substr(prefix.size()));
  fs::create_directories(prefix + std::to_string(n + 1));
  EmacsFolder second = make_emacs_folder();
  EXPECT_EQ(second.path, prefix + std::to_string(n + 2));
  struct stat info{};
  ASSERT_EQ(stat(second.path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(EmacsRunner, AsksTheVersionWithThePathInTheEnvironment) {
  std::string emacs = fake_emacs(folder_, "bin",
                                 "case \"$4\" in *glimmet-emacs*) exit 5;; esac\n"
                                 "printf '28.2' > \"$GLIMMET_VERSION_FILE\"");
  EXPECT_EQ(emacs_version(emacs), "28.2");
  EXPECT_TRUE(runtime_is_empty());
}

// Whether the process `pid` still runs (a zombie no longer does).
bool running(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  std::size_t end = line.rfind(')');
  return end != std::string::npos && end + 2 < line.size() && line[end + 2] != 'Z';
}

// A process id that no process has: a child's, once it has ended and been reaped.
pid_t ended_process() {
  pid_t child = fork();
  if (child == 0) _exit(0);
  int status = 0;
  waitpid(child, &status, 0);
  return child;
}

// The program ends (exit, as a return from main ends it) while a run is still waiting for Emacs:
// the run's Emacs is stopped and its folder removed rather than left behind.
TEST_F(EmacsRunner, TheProgramsEndStopsARunningEmacsAndRemovesItsFolder) {
  fs::path started = folder_.path() / "started";
  std::string emacs = fake_emacs(folder_, "bin",
                                 "echo $$ > '" + started.string() + ".new' && mv '" + started.string() + ".new' '" +
                                     started.string() + "'\nexec sleep 30");
  std::fflush(nullptr);
  pid_t program = fork();
  ASSERT_GE(program, 0);
  if (program == 0) {
    std::thread([emacs] { emacs_version(emacs); }).detach();
    for (int i = 0; i < 60000 && !fs::exists(started); ++i) usleep(1000);
    std::exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(program, &status, 0), program);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::ifstream pid_file(started);
  pid_t emacs_pid = 0;
  ASSERT_TRUE(pid_file >> emacs_pid) << "the fake Emacs never started";
  EXPECT_FALSE(running(emacs_pid));
  EXPECT_TRUE(runtime_is_empty());
  if (running(emacs_pid)) kill(emacs_pid, SIGKILL);
}

// Only folders of this program's runs whose process has ended, and that nothing has changed for a
// while, are removed at the next start; anything that merely looks like one is kept.
TEST_F(EmacsRunner, RemovesOnlyClearlyStaleFoldersOfEndedProcesses) {
  const std::string dead = std::to_string(ended_process());
  const std::string self = std::to_string(getpid());
  fs::create_directories(folder_.path() / "elsewhere");
  folder_.write("elsewhere/keep.txt", "keep");
  enum class Kind { folder, link, file };
  struct Case {
    std::string name;
    Kind kind;
    bool old;
    bool removed;
  } cases[] = {
      {"glimmet-emacs-" + dead + "-0", Kind::folder, true, true},
      {"glimmet-emacs-" + dead + "-1", Kind::folder, false, false},  // changed a moment ago
      {"glimmet-emacs-" + self + "-2", Kind::folder, true, false},   // this process's own
      {"glimmet-emacs-1-3", Kind::folder, true, false},              // a process that still runs
      {"glimmet-emacs-" + dead + "-4", Kind::link, true, false},
      {"glimmet-emacs-" + dead + "-5", Kind::file, true, false},
      {"glimmet-emacs-" + dead + "-x", Kind::folder, true, false},
      {"glimmet-emacs-" + dead, Kind::folder, true, false},
      {"glimmet-emacs--6", Kind::folder, true, false},
      {"other-" + dead + "-7", Kind::folder, true, false},
  };
  const auto hour_ago = std::chrono::system_clock::now() - std::chrono::hours(1);
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(hour_ago.time_since_epoch()).count();
  for (const Case& c : cases) {
    fs::path path = runtime() / c.name;
    if (c.kind == Kind::folder) {
      fs::create_directories(path / "inner");
      folder_.write(fs::relative(path / "inner" / "cases.json", folder_.path()).string(), "[]");
    } else if (c.kind == Kind::link) {
      fs::create_directory_symlink(folder_.path() / "elsewhere", path);
    } else {
      folder_.write(fs::relative(path, folder_.path()).string(), "file");
    }
    if (c.old) {
      struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
      ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << c.name;
    }
  }
  EXPECT_EQ(remove_stale_emacs_folders(), 1);
  for (const Case& c : cases) EXPECT_EQ(fs::exists(fs::symlink_status(runtime() / c.name)), !c.removed) << c.name;
  EXPECT_TRUE(fs::exists(folder_.path() / "elsewhere" / "keep.txt"));
}

}  // namespace
}  // namespace glimmet
