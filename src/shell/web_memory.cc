#include "shell/web_memory.h"

#include <glib.h>

#include <cstring>

namespace glimmet::shell {

void choose_web_malloc() {
  if (g_getenv("MALLOC_ARENA_MAX")) return;
  const char* tunables = g_getenv("GLIBC_TUNABLES");
  if (tunables && std::strstr(tunables, "glibc.malloc.")) return;
  g_setenv("MALLOC_ARENA_MAX", "2", FALSE);
}

}  // namespace glimmet::shell
