// The host's own commands that belong to no other module: the open requests and the update policy.
#pragma once

#include "lib/dispatcher.h"
#include "lib/open_requests.h"

namespace glimmet {

// "none" when the environment variable FLATPAK_ID exists (whatever its value), else "install".
std::string update_kind();

// Adds `take_open_requests` (over `requests`, which must outlive the dispatcher) and `update_kind`.
void register_host_commands(Dispatcher& dispatcher, OpenRequests& requests);

}  // namespace glimmet
