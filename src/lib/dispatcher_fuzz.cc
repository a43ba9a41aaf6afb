// A libFuzzer target for the page's requests: the fuzzer's bytes become a command name, the
// header of percent-encoded arguments and a body, read by `make_call` and routed by `dispatch` to
// the real commands (the file commands over a scope in a fresh temporary folder, page events,
// open requests), exactly as the page scheme hands them on.
//
// Input: one byte of switches, then the name, a NUL, the header `x-glimmet-args` (absent when
// empty), a NUL, and the body. Switch 1: the body is JSON (else raw bytes); switch 2: the name is
// one of the registered commands, chosen by the upper bits (else the name's bytes as given).
//
// Checked on every input, beyond what AddressSanitizer sees: a routed call gets exactly one
// answer, every failure is a non-empty sentence, and the sentences that name the command (an
// unknown name, arguments that cannot be read or checked) hold no line break whatever the name.
#include <glib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/dispatcher.h"
#include "lib/file_commands.h"
#include "lib/folder_files.h"
#include "lib/fs_scope.h"
#include "lib/host_commands.h"
#include "lib/open_requests.h"
#include "lib/page_events.h"

namespace {

namespace fs = std::filesystem;
using namespace glimmet;

struct World {
  fs::path root;
  FsScope scope;
  OpenRequests requests;
  PageEvents events;
  Dispatcher dispatcher;
  std::vector<std::string> names;

  explicit World(fs::path folder)
      : root(folder), scope({folder / "data", folder / "state" / "file-scope"}) {
    fs::create_directories(root / "data");
    register_file_commands(dispatcher, scope, [](const std::string&) -> std::optional<std::string> {
      return std::nullopt;  // never start a file manager from here
    });
    register_folder_file_commands(dispatcher, scope);
    register_page_events(dispatcher, events);
    register_host_commands(dispatcher, requests);
    events.listen("x", [](const Json& payload) { (void)payload.dump(); });
    names = {"write_text_file_atomically", "write_file_atomically", "remember_access", "show_in_finder",
             "fs_metadata", "fs_read_file", "fs_read_text_file", "fs_read_text_files", "fs_read_dir", "fs_mkdir",
             "fs_write_new_file", "app_data_dir", "fs_read_files", "fs_replace_files", "fs_restore_files", "fs_read_tree", "fs_clear_leftovers", "emit_event", "take_open_requests", "update_kind"};
  }
};

World& world() {
  static World* made = [] {
    std::string pattern = (fs::temp_directory_path() / "glimmet-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    static fs::path folder = fs::canonical(pattern);
    std::atexit([] { fs::remove_all(folder); });
    return new World(folder);
  }();
  return *made;
}

void check_sentence(const std::string& sentence, bool names_the_command) {
  if (sentence.empty() || (names_the_command && sentence.find('\n') != std::string::npos)) {
    std::fprintf(stderr, "not one sentence: [%s]\n", sentence.c_str());
    std::abort();
  }
}

std::string_view take_part(std::string_view& rest) {
  std::size_t cut = rest.find('\0');
  std::string_view part = rest.substr(0, cut);
  rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
  return part;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  World& w = world();
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::uint8_t switches = data[0];
  std::string name(take_part(rest));
  if (switches & 2) name = w.names[(switches >> 2) % w.names.size()];
  std::string header(take_part(rest));
  std::vector<std::uint8_t> body(rest.begin(), rest.end());

  if (!w.dispatcher.has(name)) {
    std::string sentence = unknown_command_message(name);
    check_sentence(sentence, true);
    return 0;
  }
  std::map<std::string, std::string> headers;
  headers["content-type"] = (switches & 1) ? "application/json" : "application/octet-stream";
  if (!header.empty()) headers["x-glimmet-args"] = header;
  auto made = make_call(name, std::move(headers), std::move(body));
  if (auto* failure = std::get_if<std::string>(&made)) {
    check_sentence(*failure, true);
    return 0;
  }
  int answers = 0;
  bool routed = w.dispatcher.dispatch(std::move(std::get<Call>(made)), [&](Answer answer) {
    ++answers;
    if (!answer.ok) check_sentence(answer.error, answer.error.starts_with("invalid args"));
    else (void)answer.value.dump(-1, ' ', false, Json::error_handler_t::replace);
  });
  if (!routed) std::abort();
  // Background commands answer on the main context.
  while (answers == 0) g_main_context_iteration(nullptr, TRUE);
  if (answers != 1) {
    std::fprintf(stderr, "%d answers for one call of %s\n", answers, name.c_str());
    std::abort();
  }
  return 0;
}
