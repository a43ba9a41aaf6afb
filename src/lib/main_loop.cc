#include "lib/main_loop.h"

namespace glimmet {

void run_on_main_loop(GSourceFunc function, gpointer data, GDestroyNotify destroy, int priority) {
  GMainContext* context = g_main_context_default();
  if (g_main_context_is_owner(context)) {
    while (function(data) == G_SOURCE_CONTINUE) {
    }
    if (destroy) destroy(data);
    return;
  }
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, priority);
  g_source_set_callback(source, function, data, destroy);
  g_source_attach(source, context);
  g_source_unref(source);
}

}  // namespace glimmet
