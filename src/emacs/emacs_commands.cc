#include "emacs/emacs_commands.h"

namespace glimmet {

Json emacs_version_answer() { return nullptr; }

void register_emacs_commands(Dispatcher& dispatcher) {
  dispatcher.add("emacs_version", {{}, Runs::in_background},
                 [](const Call&) { return Answer::of(emacs_version_answer()); });
}

}  // namespace glimmet
