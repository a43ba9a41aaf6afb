// Marks of the program's start, for tools/bench/startup.mjs: where GLIMMET_START_TRACE is set in
// the environment, each step of the start writes one line "glimmet-start STEP MICROSECONDS" to
// standard error, the moment read from the system's real-time clock (the clock of the page's
// performance.timeOrigin), so that the host's steps and the page's line up. Otherwise nothing.
#pragma once

#include <string_view>

namespace glimmet {

// Writes the step's line now, when tracing. Callable from any thread.
void mark_start(std::string_view step);

// Writes a line for a step that happened at `microseconds` on the real-time clock, when tracing.
void mark_start_at(std::string_view step, double microseconds);

}  // namespace glimmet
