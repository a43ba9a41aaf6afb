#include "lib/undo_record.h"

#include <fcntl.h>

#include <cerrno>
#include <filesystem>
#include <string_view>
#include <variant>

#include "lib/atomic_write.h"
#include "lib/file_access.h"
#include "lib/folder_files.h"
#include "lib/undo_seal.h"
#include "lib/utf8_text.h"
#include "lib/versioned_read.h"

namespace glimmet {
namespace {

namespace fs = std::filesystem;

// The most bytes an undo's record may have (20,000 files of long names).
constexpr std::uint64_t kRecordLimit = 64 * 1024 * 1024;

// The part of an undo record's `path` below the run's folder, when it names a record: a name
// ending in ".json" directly in the folder's ".glimmet-backups".
std::optional<std::string> record_below(const RunFolder& run, const std::string& path) {
  auto relative = run.below(path);
  const std::string prefix = std::string(kBackupsFolderName) + "/";
  if (!relative || !relative->starts_with(prefix) || !relative->ends_with(".json") ||
      relative->find('/', prefix.size()) != std::string::npos || relative->size() <= prefix.size() + 5) {
    return std::nullopt;
  }
  return relative;
}

}  // namespace

std::optional<std::string> write_undo_record(const FsScope& scope, const RunFolder& run, const std::string& path,
                                             Json record) {

  auto relative = record_below(run, path);
  if (!relative) return refusal_text(path, "write");
  auto key = undo_key(scope.state_file().parent_path());
  if (!key) return "the key that seals it can’t be read or made";
  record["format"] = "glimmet-undo";
  record["version"] = 1;
  std::string text = seal_undo_record(*key, run.resolved() + "/" + *relative, std::move(record));
  std::string name;
  auto held = run.holder(path, "write", false, name);
  if (auto* failure = std::get_if<Answer>(&held)) return failure->error;
  return write_atomically_at(std::get<Fd>(held).get(), name, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}


namespace {

// The record at `path` when this program wrote it, for this user, on this machine: its seal holds.
std::variant<Json, Answer> read_undo_record(const FsScope& scope, const RunFolder& run, const std::string& path) {
  auto relative = record_below(run, path);
  if (!relative) return Answer::fail(refusal_text(path, "read"));
  auto opened = run.open(path, "read", O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (auto* failure = std::get_if<Answer>(&opened)) return std::move(*failure);
  Read read = read_bounded(std::get<Fd>(opened).get(), kRecordLimit);
  if (read.error != 0 || read.too_large) return Answer::fail(failure_text("read", path, read.too_large ? EFBIG : read.error));
  auto key = undo_key(scope.state_file().parent_path());
  auto record = key ? open_undo_record(*key, run.resolved() + "/" + *relative, read.bytes) : std::nullopt;
  if (!record || record->value("format", "") != "glimmet-undo") {
    return Answer::fail(lossy_utf8(path) + " wasn’t written by Glimmet for this user on this computer");
  }
  return std::move(*record);
}

// The run's folder of an undo record's path: the folder that holds its ".glimmet-backups".
std::variant<RunFolder, Answer> run_of_record(const FsScope& scope, const std::string& record) {
  fs::path path(record);
  if (!passes_path_rule(record) || path.parent_path().filename() != kBackupsFolderName) {
    return Answer::fail(refusal_text(record, "write"));
  }
  return RunFolder::open(scope, path.parent_path().parent_path().native());
}

}  // namespace

Answer fs_keep_undo_record(const FsScope& scope, const Json& args) {
  auto record = string_field(args, "record");
  const Json* files = args.is_object() && args.contains("files") ? &args["files"] : nullptr;
  if (!record || !files || !files->is_array()) return Answer::fail("The undo's record isn't readable");
  Json::array_t listed;
  for (const Json& item : *files) {
    auto path = string_field(item, "path");
    auto version = string_field(item, "version");
    if (!path || !version) return Answer::fail("The undo's record isn't readable");
    Json entry{{"path", *path}, {"version", *version}};
    if (auto original = string_field(item, "original")) entry["original"] = *original;
    listed.push_back(std::move(entry));
  }
  auto opened = run_of_record(scope, *record);
  if (auto* failure = std::get_if<Answer>(&opened)) return std::move(*failure);
  Json body{{"files", std::move(listed)}};
  if (args.value("replaced", false)) body["replaced"] = true;
  if (auto failed = write_undo_record(scope, std::get<RunFolder>(opened), *record, std::move(body))) {
    return Answer::fail("Couldn’t record the undo: " + *failed);
  }
  return Answer::of(Json());
}

Answer fs_read_undo_record(const FsScope& scope, const std::string& record) {
  auto opened = run_of_record(scope, record);
  if (auto* failure = std::get_if<Answer>(&opened)) return std::move(*failure);
  auto read = read_undo_record(scope, std::get<RunFolder>(opened), record);
  if (auto* failure = std::get_if<Answer>(&read)) return std::move(*failure);
  Json& found = std::get<Json>(read);
  Json answer{{"files", found.contains("files") && found["files"].is_array() ? found["files"] : Json::array()},
              {"replaced", found.value("replaced", false)}};
  return Answer::of(std::move(answer));
}

}  // namespace glimmet
