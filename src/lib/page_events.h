// Events from the page to the host: the page sends one with the command `emit_event`
// ({event: string, payload: any JSON}); the host's listeners for that name run on the main
// thread, in the order they were added. An event nobody listens for is dropped.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "lib/dispatcher.h"

namespace glimmet {

class PageEvents {
 public:
  using Listener = std::function<void(const Json& payload)>;

  void listen(const std::string& event, Listener listener);
  // Runs the listeners of `event`; answers how many ran.
  size_t emit(const std::string& event, const Json& payload) const;

 private:
  mutable std::mutex lock_;
  std::map<std::string, std::vector<Listener>> listeners_;
};

// Adds `emit_event` over `events` (which must outlive the dispatcher). It answers null.
void register_page_events(Dispatcher& dispatcher, PageEvents& events);

}  // namespace glimmet
