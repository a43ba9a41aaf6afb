#include "lib/start_trace.h"

#include <glib.h>

#include <cstdio>
#include <string>

namespace glimmet {
namespace {

bool tracing() {
  static const bool on = g_getenv("GLIMMET_START_TRACE") != nullptr;
  return on;
}

}  // namespace

void mark_start(std::string_view step) {
  if (tracing()) mark_start_at(step, static_cast<double>(g_get_real_time()));
}

void mark_start_at(std::string_view step, double microseconds) {
  if (!tracing()) return;
  // One write a line, so lines from several threads never mix.
  std::string line = "glimmet-start " + std::string(step) + " " + std::to_string(static_cast<long long>(microseconds)) + "\n";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace glimmet
