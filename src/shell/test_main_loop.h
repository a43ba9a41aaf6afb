// For tests that wait on GTK: runs the main loop until a condition holds.
#pragma once

#include <glib.h>

namespace glimmet {

// Iterates the default main context until `done()` answers true (true) or a minute has passed
// (false). A quiet machine answers in well under a second; a busy one can take many times as long
// for the same events (a file chooser loads its folder off the main loop), so only a condition that
// never comes reaches the minute.
template <typename Done>
bool spin_until(Done done) {
  gint64 deadline = g_get_monotonic_time() + 60 * G_USEC_PER_SEC;
  while (!done()) {
    if (g_get_monotonic_time() > deadline) return false;
    g_main_context_iteration(nullptr, FALSE);
  }
  return true;
}

}  // namespace glimmet
