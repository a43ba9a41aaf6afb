/*
 * Binds command names to handlers that unpack a call's JSON arguments, pass them to the function
 * doing the file work and return its Answer. Every handler is marked to run in the background and
 * works on the same scope. An optional argument of the wrong type is ignored in favour of its
 * default.
 */
#include "lib/folder_files.h"

#include <algorithm>
#include <set>
#include <string>

#include "lib/atomic_write.h"
#include "lib/folder_listing.h"
#include "lib/packed_answer.h"
#include "lib/run_folder.h"

namespace glimmet {

void register_folder_file_commands(Dispatcher& dispatcher, const FsScope& scope) {
  // The handlers outlive this function, so they copy a pointer to the scope instead of referring
  // to the parameter.
  const FsScope* s = &scope;
  // What is older than the program's start was left by an earlier run, never by a write of this one.
  static const std::int64_t started = file_clock_now();
  dispatcher.add("fs_read_files", CommandSpec{{}, Runs::in_background}, [s](const Call& call) {
    auto limit = call.args.find("limit");
    // This bounds each file, not the whole answer. A missing, negative or fractional limit, such
    // as -1, gives 64 MiB.
    std::uint64_t bytes = limit != call.args.end() && limit->is_number_unsigned() ? limit->get<std::uint64_t>()
                                                                                 : kFolderReadBytesPerCall;
    auto paths = call.args.find("paths");
    // Without `paths`, a null Json goes on, so the callee has to answer for it.
    Answer answer = fs_read_files(*s, paths == call.args.end() ? Json() : *paths, bytes);
    ready_raw_answer(call, answer);
    return answer;
  });
  // A batch of writes runs off the main thread: the page sends the next only after this one's answer.
  dispatcher.add("fs_replace_files", CommandSpec{{}, Runs::in_background},
                 [s](const Call& call) { return fs_replace_files(*s, call); });
  dispatcher.add("fs_restore_files", CommandSpec{{"backups"}, Runs::in_background},
                 [s](const Call& call) { return fs_restore_files(*s, call.args); });
  dispatcher.add("fs_read_tree", CommandSpec{{"path"}, Runs::in_background}, [s](const Call& call) {
    std::set<std::string> skip;
    if (auto names = call.args.find("skip"); names != call.args.end() && names->is_array()) {
      for (const Json& name : *names) {
        // Entries that aren't strings are passed over, and repeated names collapse in the set.
        if (name.is_string()) skip.insert(name.get<std::string>());
      }
    }
    auto limit = call.args.find("limit");
    std::size_t most = limit != call.args.end() && limit->is_number_unsigned() ? limit->get<std::size_t>() : kTreeListingLimit;
    auto path = string_field(call.args, "path");
    // The caller can lower the listing limit but not raise it above kTreeListingLimit.
    return path ? fs_read_tree(*s, *path, skip, std::min(most, kTreeListingLimit)) : Answer::fail("No path given");
  });
  dispatcher.add("fs_keep_undo_record", CommandSpec{{"record"}, Runs::in_background},
                 [s](const Call& call) { return fs_keep_undo_record(*s, call.args); });
  dispatcher.add("fs_read_undo_record", CommandSpec{{"record"}, Runs::in_background}, [s](const Call& call) {
    auto record = string_field(call.args, "record");
    return record ? fs_read_undo_record(*s, *record) : Answer::fail("No record given");
  });
  // `started` is static, so the lambda uses it without capturing it.
  dispatcher.add("fs_clear_leftovers", CommandSpec{{"backups"}, Runs::in_background},
                 [s](const Call& call) { return fs_clear_leftovers(*s, call.args, started); });
}

}  // namespace glimmet
