// The host's Java commands as the page sees them (java_companion.h).
//
// `installed_java` tells, without starting anything, whether a JDK 17 or later is installed and its
// version; `start_java` starts a companion ahead of the first run and answers the version it runs
// on; `run_java` carries one run (the request's bytes, for the session named in its arguments, with
// `text_key` and `carries_text` saying which kept text it names and whether it carries it: the host
// reads nothing of the bytes themselves) to a companion and answers its bytes, waiting in the companions' own queue rather than on a thread of
// the dispatcher's pool; `stop_java` kills the companion running a session's request and drops
// the session's waiting runs.
//
// Where a Java pack is served (`java_pack_present`, asked once as the program starts), the flavor
// runs on the pack: `installed_java` and `start_java` then answer {"pack": true} and start nothing.
// This answer is the one thing the page and its workers decide pack or installed JDK by.
#pragma once

#include "java/java_companion.h"
#include "lib/dispatcher.h"

namespace glimmet {

// What a run's arguments say of the text a companion keeps: `text_key` (a string) names it and
// `carries_text` (true) says the request carries it; anything else names none.
KeptTextRoute kept_text_route(const Json& args);

// Adds `installed_java`, `start_java`, `run_java` and `stop_java`; `pack` when a Java pack is served.
void register_java_commands(Dispatcher& dispatcher, bool pack = false);

}  // namespace glimmet
