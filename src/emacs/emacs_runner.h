// Finding and running an installed GNU Emacs.
//
// Emacs is looked for afresh at every call: in the absolute folders of PATH (an empty or relative
// entry names the current folder, which is never trusted), then in the usual install places. It
// runs from an argument array (never through a shell), with null standard streams, in a process
// group of its own and under a time limit, in a private temporary folder that is removed after
// every run, and at the program's end for a run still going. The page's cases reach Emacs only as
// a JSON file that runner.el reads as data.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace glimmet {

// Where to look for Emacs: the value of PATH (when set), then further candidates in order.
struct EmacsPlaces {
  std::optional<std::string> path;
  std::vector<std::string> fallbacks;
};

// PATH from the environment, then /usr/local/bin/emacs, /usr/bin/emacs and ~/.local/bin/emacs.
EmacsPlaces emacs_places_from_environment();

// The first executable regular file named `emacs` in an absolute PATH folder, or else the first
// fallback that is one; links are followed. Never fails.
std::optional<std::string> find_emacs(const EmacsPlaces& places);

// Runs `program` with `arguments`, the host's environment plus `environment`, null standard
// streams and its own process group. Answers nothing on exit status 0, else the sentence for the
// user; past `limit` the whole group is killed. With a `started_file`, `limit` counts from the
// moment the program makes that file (runner.el does as it begins), and until then
// `emacs_start_limit` bounds the program's start: loading Emacs can take seconds on a busy machine,
// and that time says nothing of the pattern.
std::optional<std::string> run_with_time_limit(const std::string& program, const std::vector<std::string>& arguments,
                                               const std::vector<std::pair<std::string, std::string>>& environment,
                                               std::chrono::milliseconds limit, const std::string& started_file = {});

// A new private folder (mode 0700) named "glimmet-emacs-PID-N" in $XDG_RUNTIME_DIR, or else in the
// system's temporary folder; on failure the system's text for the error. The first call of a
// process first removes the stale folders of earlier ones (`remove_stale_emacs_folders`) and
// arranges for the program's end to kill the Emacs processes still running and remove the
// folders of their runs; after that end has begun, no folder is made and no Emacs started
// (the failure is `program_ending_message`).
struct EmacsFolder {
  std::string path;
  std::string error;
};
EmacsFolder make_emacs_folder();

// Removes, from the folder `make_emacs_folder` uses, the folders "glimmet-emacs-PID-N" that a
// process that has ended left behind: only folders (never links), owned by this user, whose
// process is gone and which nothing has changed for `stale_folder_age`. Answers how many.
int remove_stale_emacs_folders();

// What `run_emacs` answers: the text of results.json, or the failure sentence.
struct EmacsRun {
  bool ok = false;
  std::string text;
  std::string error;
};

// Runs the JSON array of cases in the Emacs at `emacs` (none: the "No Emacs found" failure).
EmacsRun run_emacs(const std::string& cases, const std::optional<std::string>& emacs);

// The version text of the Emacs at `emacs`, or nothing when there is none or anything fails.
std::optional<std::string> emacs_version(const std::optional<std::string>& emacs);

// The text of runner.el, embedded at build time.
std::string runner_script();

extern const char* const emacs_not_found_message;
extern const char* const program_ending_message;
extern const std::chrono::milliseconds emacs_time_limit;
// How long Emacs may take to start, before a run's own limit begins, and for the version check.
extern const std::chrono::milliseconds emacs_start_limit;
extern const std::chrono::seconds stale_folder_age;

}  // namespace glimmet
