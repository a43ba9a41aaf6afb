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

KeptTextRoute kept_text_route(const Json& args) {
  KeptTextRoute route;
  if (!args.is_object()) return route;
  if (auto key = args.find("text_key"); key != args.end() && key->is_string()) route.key = key->get<std::string>();
  if (auto carried = args.find("carries_text"); carried != args.end() && carried->is_boolean()) route.carried = carried->get<bool>();
  return route;
}

namespace {

// The answer where the flavor runs on a pack: no JDK is looked for or started.
Json pack_answer() {
  return {{"usable", true}, {"version", ""}, {"pack", true}};
}

}  // namespace

void register_java_commands(Dispatcher& dispatcher, bool pack) {
  dispatcher.add("installed_java", {{}, Runs::in_background},
                 [pack](const Call&) { return Answer::of(pack ? pack_answer() : status_answer(installed_java_status())); });
  dispatcher.add("start_java", {{}, Runs::in_background},
                 [pack](const Call&) { return Answer::of(pack ? pack_answer() : status_answer(start_java())); });
  // A run waits in the companions' own queue, not on a thread of the task pool, which the file
  // commands need however many Java runs wait.
  dispatcher.add_deferred("run_java", {"session"}, [](Call call, Reply reply) {
    if (!call.raw) return reply(Answer::fail("A Java run is sent as bytes."));
    KeptTextRoute text = kept_text_route(call.args);
    queue_java_run(
        call.text("session"), std::move(call.body),
        [reply = std::move(reply)](JavaAnswer answer) { reply(answer.ok ? Answer::bytes(std::move(answer.bytes)) : Answer::fail(answer.error)); },
        java_wait_limit, std::move(text));
  });
  dispatcher.add("stop_java", {{"session"}, Runs::now},
                 [](const Call& call) { return Answer::of(stop_java_session(call.text("session"))); });
}

}  // namespace glimmet
