// The host's Emacs commands as the page sees them.
//
// `emacs_version` answers the installed Emacs's version text, or null when none is found. This
// build does not look for an installed Emacs yet, so it always answers null: the page then runs
// the Emacs flavor on its own engine and offers no choice of engine.
#pragma once

#include "lib/dispatcher.h"

namespace glimmet {

// The answer of `emacs_version`: the version text, or null when no Emacs can be run.
Json emacs_version_answer();

// Adds `emacs_version` (run on the task pool, as it may start a process).
void register_emacs_commands(Dispatcher& dispatcher);

}  // namespace glimmet
