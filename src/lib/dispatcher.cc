// The command table, argument checks and the task pool of background commands.
#include "lib/dispatcher.h"

#include <glib.h>

#include <algorithm>
#include <cstdio>
#include <thread>

#include "lib/main_loop.h"

namespace glimmet {

struct Dispatcher::Entry {
  CommandSpec spec;
  Handler handler;
  DeferredHandler deferred;  // set for a deferred command, instead of `handler`
};

namespace {

// The failure for arguments that cannot be read at all: "invalid args for command `name`: " + why.
std::string invalid_arguments(std::string_view command, std::string_view why) {
  return "invalid args for command `" + shown_command_name(command) + "`: " + std::string(why);
}

struct Task {
  std::shared_ptr<const Dispatcher::Entry> entry;
  Call call;
  Resolver resolve;
  Answer answer;
};

// The JSON reader's reason for a value that is not a string, worded as a typed reader words it.
std::string not_a_string_reason(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "invalid type: null, expected a string";
    case Json::value_t::boolean:
      return std::string("invalid type: boolean `") + (value.get<bool>() ? "true" : "false") +
             "`, expected a string";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "invalid type: integer `" + value.dump() + "`, expected a string";
    case Json::value_t::number_float:
      return "invalid type: floating point `" + value.dump() + "`, expected a string";
    case Json::value_t::array: return "invalid type: sequence, expected a string";
    case Json::value_t::object: return "invalid type: map, expected a string";
    default: return "invalid type, expected a string";
  }
}

gboolean deliver_on_main(gpointer data) {
  std::unique_ptr<Task> task(static_cast<Task*>(data));
  task->resolve(std::move(task->answer));
  return G_SOURCE_REMOVE;
}

void run_task(gpointer data, gpointer) {
  auto* task = static_cast<Task*>(data);
  task->answer = task->entry->handler(task->call);
  task->answer.write_body();
  run_on_main_loop(deliver_on_main, task);
}

}  // namespace

struct Dispatcher::Pool {
  GThreadPool* threads = nullptr;
  Pool() {
    // Bounded: background commands (an installed Emacs, its version) are few and time-limited.
    int count = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 4, 16);
    threads = g_thread_pool_new(run_task, nullptr, count, FALSE, nullptr);
  }
  // At exit, queued calls are dropped; running ones finish (they are time-limited).
  ~Pool() { g_thread_pool_free(threads, TRUE, TRUE); }
};

void Answer::write_body() {
  if (ok && !body && !memory_file) body = value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

const std::string& Call::text(const std::string& key) const {
  static const std::string empty;
  auto it = args.find(key);
  if (it == args.end() || !it->is_string()) return empty;
  return it->get_ref<const std::string&>();
}

Dispatcher::Dispatcher() : pool_(std::make_unique<Pool>()) {}
Dispatcher::~Dispatcher() = default;

void Dispatcher::add(std::string name, CommandSpec spec, Handler handler) {
  commands_[std::move(name)] = std::make_shared<const Entry>(Entry{std::move(spec), std::move(handler), {}});
}

void Dispatcher::add_deferred(std::string name, std::vector<std::string> strings, DeferredHandler handler) {
  commands_[std::move(name)] = std::make_shared<const Entry>(Entry{{std::move(strings), Runs::now}, {}, std::move(handler)});
}

bool Dispatcher::has(std::string_view name) const { return commands_.find(name) != commands_.end(); }

bool Dispatcher::dispatch(Call call, Resolver resolve) const {
  auto found = commands_.find(call.command);
  if (found == commands_.end()) return false;
  const auto& entry = found->second;

  for (const auto& key : entry->spec.strings) {
    auto it = call.args.is_object() ? call.args.find(key) : call.args.end();
    if (it == call.args.end()) {
      resolve(Answer::fail(invalid_args_message(
          key, call.command,
          "command " + shown_command_name(call.command) + " missing required key " + key)));
      return true;
    }
    if (!it->is_string()) {
      resolve(Answer::fail(invalid_args_message(key, call.command, not_a_string_reason(*it))));
      return true;
    }
  }

  if (entry->deferred) {
    entry->deferred(std::move(call), [entry, resolve = std::move(resolve)](Answer answer) {
      answer.write_body();
      run_on_main_loop(deliver_on_main, new Task{entry, {}, resolve, std::move(answer)});
    });
    return true;
  }
  if (entry->spec.runs == Runs::now) {
    resolve(entry->handler(call));
    return true;
  }
  auto* task = new Task{entry, std::move(call), std::move(resolve), {}};
  g_thread_pool_push(pool_->threads, task, nullptr);
  return true;
}

std::variant<Call, std::string> make_call(std::string command, std::map<std::string, std::string> headers,
                                          std::vector<std::uint8_t> body) {
  Call call;
  call.command = std::move(command);
  call.headers = std::move(headers);
  auto type = call.headers.find("content-type");
  call.raw = type == call.headers.end() || type->second.rfind("application/json", 0) != 0;
  std::string decoded_header;
  std::string_view text;  // the arguments' JSON: the decoded header, or the body itself (uncopied)
  bool has_arguments = false;
  if (call.raw) {
    call.body = std::move(body);
    if (auto args = call.headers.find("x-glimmet-args"); args != call.headers.end()) {
      gchar* decoded = g_uri_unescape_string(args->second.c_str(), nullptr);
      if (!decoded) return invalid_arguments(call.command, "the arguments are not JSON");
      decoded_header = decoded;
      g_free(decoded);
      text = decoded_header;
      has_arguments = true;
    }
  } else {
    text = std::string_view(reinterpret_cast<const char*>(body.data()), body.size());
    has_arguments = !text.empty();
  }
  if (has_arguments) {
    if (nested_deeper_than(text, kMaxArgumentDepth)) {
      return invalid_arguments(call.command, "the arguments are nested more than " +
                                                 std::to_string(kMaxArgumentDepth) +
                                                 " levels deep");
    }
    call.args = Json::parse(text, nullptr, false);
    if (call.args.is_discarded()) {
      return invalid_arguments(call.command, "the arguments are not JSON");
    }
  }
  return call;
}

bool nested_deeper_than(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

std::string shown_command_name(std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string shown;
  shown.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) {
    auto byte = static_cast<unsigned char>(name[i]);
    auto hex_byte = [&](unsigned char b) {
      shown += "\\x";
      shown += kHex[b >> 4];
      shown += kHex[b & 0xF];
    };
    if (byte < 0x80) {
      if (byte == '\n') shown += "\\n";
      else if (byte == '\r') shown += "\\r";
      else if (byte == '\t') shown += "\\t";
      else if (byte < 0x20 || byte == 0x7F) hex_byte(byte);
      else shown += static_cast<char>(byte);
      ++i;
      continue;
    }
    gunichar c = g_utf8_get_char_validated(name.data() + i, static_cast<gssize>(name.size() - i));
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
      hex_byte(byte);
      ++i;
      continue;
    }
    const gchar* end = g_utf8_next_char(name.data() + i);
    if ((c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029) {
      char escaped[12];
      std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(c));
      shown += escaped;
    } else {
      shown.append(name.data() + i, end);
    }
    i = static_cast<std::size_t>(end - name.data());
  }
  return shown;
}

std::string unknown_command_message(std::string_view name) {
  return "Command " + shown_command_name(name) + " not found";
}

std::string invalid_args_message(std::string_view key, std::string_view command,
                                 std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + shown_command_name(command) +
         "`: " + std::string(reason);
}

}  // namespace glimmet
