#include "shell/web_memory.h"

#include <glib.h>

#include <cstring>

namespace glimmet::shell {

void choose_web_malloc() {
  const char* const choices[] = {"MALLOC_ARENA_MAX", "MALLOC_MMAP_THRESHOLD_", "MALLOC_TRIM_THRESHOLD_"};
  for (const char* name : choices)
    if (g_getenv(name)) return;
  const char* tunables = g_getenv("GLIBC_TUNABLES");
  if (tunables && std::strstr(tunables, "glibc.malloc.")) return;
  g_setenv("MALLOC_ARENA_MAX", "2", FALSE);
  // 128 KiB, glibc's starting value for both; set, they stay there.
  g_setenv("MALLOC_MMAP_THRESHOLD_", "131072", FALSE);
  g_setenv("MALLOC_TRIM_THRESHOLD_", "131072", FALSE);
}

}  // namespace glimmet::shell
