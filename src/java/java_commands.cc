#include "java/java_commands.h"

#include "java/java_companion.h"

namespace glimmet {
namespace {

Json status_answer(const JavaStatus& status) {
  Json answer = {{"usable", status.usable}, {"version", status.version}};
  if (!status.usable) answer["error"] = status.error;
  return answer;
}

}  // namespace

void register_java_commands(Dispatcher& dispatcher) {
  dispatcher.add("installed_java", {{}, Runs::in_background},
                 [](const Call&) { return Answer::of(status_answer(installed_java_status())); });
  dispatcher.add("start_java", {{}, Runs::in_background}, [](const Call&) { return Answer::of(status_answer(start_java())); });
  dispatcher.add("run_java", {{"session"}, Runs::in_background}, [](const Call& call) {
    if (!call.raw) return Answer::fail("A Java run is sent as bytes.");
    std::string_view request(reinterpret_cast<const char*>(call.body.data()), call.body.size());
    JavaAnswer answer = run_java(call.text("session"), request);
    return answer.ok ? Answer::bytes(std::move(answer.bytes)) : Answer::fail(answer.error);
  });
  dispatcher.add("stop_java", {{"session"}, Runs::now},
                 [](const Call& call) { return Answer::of(stop_java_session(call.text("session"))); });
}

}  // namespace glimmet
