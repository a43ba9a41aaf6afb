#include "lib/host_commands.h"

#include <glib.h>

namespace glimmet {

std::string update_kind() { return g_getenv("FLATPAK_ID") ? "none" : "install"; }

void register_host_commands(Dispatcher& dispatcher, OpenRequests& requests) {
  dispatcher.add("take_open_requests", {}, [&requests](const Call&) { return Answer::of(requests.take()); });
  dispatcher.add("update_kind", {}, [](const Call&) { return Answer::of(update_kind()); });
}

}  // namespace glimmet
