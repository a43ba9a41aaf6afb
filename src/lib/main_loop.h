// Work handed from any thread to the thread that runs the default main context, where GTK and
// WebKit live.
#pragma once

#include <glib.h>

namespace glimmet {

// Runs `function(data)` on the thread that iterates the default main context: at once when the
// caller is that thread in the middle of an iteration, otherwise from an idle source at `priority`,
// then `destroy(data)` if given. Unlike g_main_context_invoke, it never runs the function on the
// calling worker: that takes the default context whenever it is free, and it is free between any
// two iterations of g_application_run's loop.
void run_on_main_loop(GSourceFunc function, gpointer data, GDestroyNotify destroy = nullptr,
                      int priority = G_PRIORITY_DEFAULT);

}  // namespace glimmet
