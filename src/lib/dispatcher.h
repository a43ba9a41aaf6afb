// The page's own commands: a table of handlers by exact name.
//
// The page calls a command with JSON arguments, or with a raw body of bytes plus headers. The
// dispatcher checks the arguments each command declares before its handler runs, runs the handler
// at once (on the calling thread, the main thread) or on a worker thread of the host's task pool,
// and hands exactly one `Answer` to the call's resolver: a JSON value, or one plain sentence for
// the user. Handlers never throw; a failure is an answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace glimmet {

using Json = nlohmann::json;

// What a command answers: a JSON value (null for nothing), raw bytes, or one sentence for the user.
struct Answer {
  bool ok = true;
  Json value;         // meaningful when ok
  std::string error;  // meaningful when !ok
  // The body sent to the page when ok: the bytes of a raw answer, or `value` written as JSON once
  // `write_body` has run (for background commands on their worker thread, so that a large answer
  // is never written out on the main thread).
  std::optional<std::string> body;
  bool raw = false;  // `body` holds bytes (application/octet-stream), not JSON
  bool packed = false;  // `body` holds the raw bytes in the zlib format (application/zlib)
  // The raw bytes moved into a sealed memory file instead of `body`: its descriptor, closed with
  // the last copy. The page maps the file (see `ready_raw_answer`).
  std::shared_ptr<const int> memory_file;

  static Answer of(Json value = nullptr) { return Answer{true, std::move(value), {}, {}, false, false}; }
  static Answer fail(std::string sentence) { return Answer{false, nullptr, std::move(sentence), {}, false, false}; }
  static Answer bytes(std::string bytes) { return Answer{true, nullptr, {}, std::move(bytes), true, false}; }

  // Writes `value` as JSON into `body` when ok and not written yet.
  void write_body();
};

// One call of a command, as the page made it.
struct Call {
  std::string command;
  // JSON arguments. For a bytes call, the object carried in the header `x-glimmet-args`
  // (percent-encoded UTF-8 JSON), or an empty object.
  Json args = Json::object();
  // The request's body for a bytes call (empty otherwise).
  std::vector<std::uint8_t> body;
  // The request's headers, names in lower case.
  std::map<std::string, std::string> headers;
  // True when the body came as bytes rather than as JSON.
  bool raw = false;

  // The declared string argument `key`. Only valid for keys the command declared in
  // `CommandSpec::strings`: the dispatcher has checked they are JSON strings.
  const std::string& text(const std::string& key) const;
};

enum class Runs {
  now,            // on the thread that delivered the call (the main thread), answered before dispatch returns
  in_background,  // on a worker thread of the task pool; answered on the main context when done
};

struct CommandSpec {
  // Keys of `Call::args` that must be present and be JSON strings; checked in this order.
  std::vector<std::string> strings;
  Runs runs = Runs::now;
};

using Handler = std::function<Answer(const Call&)>;
// Takes the one answer of a call. For background and deferred commands it is called on the main
// context (the default GLib main context), so it may touch GTK and WebKit.
using Resolver = std::function<void(Answer)>;
// A deferred command's way back: called exactly once, from any thread, with the call's answer,
// which is written out on that thread and handed to the resolver on the main context.
using Reply = std::function<void(Answer)>;
// A deferred command: runs on the main thread, takes the call (its body moved, not copied) and
// returns at once, answering later through the reply.
using DeferredHandler = std::function<void(Call, Reply)>;

class Dispatcher {
 public:
  Dispatcher();
  ~Dispatcher();
  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;

  // Adds a command; a later `add` of the same name replaces the earlier one.
  void add(std::string name, CommandSpec spec, Handler handler);
  // Adds a deferred command, whose string arguments `strings` are checked as `add`'s are.
  void add_deferred(std::string name, std::vector<std::string> strings, DeferredHandler handler);

  // True when a command has exactly this name (case and spaces matter).
  bool has(std::string_view name) const;

  // Routes one call. Answers false, without calling `resolve`, when no command has the call's
  // exact name. Otherwise answers true and `resolve` gets exactly one answer: a failure naming the
  // key and the command when a declared argument is missing or not a string (the handler does
  // not run), else the handler's answer, now or later according to the command's `Runs`.
  bool dispatch(Call call, Resolver resolve) const;

 // A registered command (internal; public only so the task pool can hold one).
  struct Entry;

 private:
  std::map<std::string, std::shared_ptr<const Entry>, std::less<>> commands_;
  struct Pool;
  std::unique_ptr<Pool> pool_;
};

// The deepest nesting of arrays and objects a call's arguments may have. Real arguments are a few
// levels deep; a limit keeps every later copy, comparison or dump of them shallow.
inline constexpr std::size_t kMaxArgumentDepth = 256;

// True when `text`, read as JSON, opens more than `limit` arrays and objects inside one another
// before it ends or stops being JSON (brackets inside strings do not count). Looks at the bytes
// only, so a deep text is refused before any value is built from it.
bool nested_deeper_than(std::string_view text, std::size_t limit);

// The call the page made to `command`, from its request: `headers` with names in lower case. A
// body whose content type is application/json holds the JSON arguments (an empty body: none);
// any other body is the call's raw bytes, and its arguments come percent-encoded in the header
// `x-glimmet-args`. Answers the failure sentence instead when the arguments are not JSON or are
// nested deeper than `kMaxArgumentDepth`.
std::variant<Call, std::string> make_call(std::string command, std::map<std::string, std::string> headers,
                                          std::vector<std::uint8_t> body);

// A command's name as a failure sentence shows it: control characters, line and paragraph
// separators and bytes that are not UTF-8 are written as escapes ("\n", "\x01", "\u2028"), so a
// name can never break the sentence or forge a second line.
std::string shown_command_name(std::string_view name);

// "Command " + name + " not found": the page's failure for a name no one handles (the name as
// `shown_command_name` writes it).
std::string unknown_command_message(std::string_view name);

// The failure for a bad argument: "invalid args `key` for command `name`: " + reason (the name as
// `shown_command_name` writes it).
std::string invalid_args_message(std::string_view key, std::string_view command,
                                 std::string_view reason);

}  // namespace glimmet
