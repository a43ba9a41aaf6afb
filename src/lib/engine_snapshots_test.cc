/*
 * Exercises keeping, reading back and clearing engine snapshots on disk, first by direct calls and
 * at the end through the dispatcher's commands. A fixture lays out a small pack and names a
 * snapshot folder beside it; a test writes a snapshot, often changes the pack or the file
 * underneath, then checks what a read gives back and what remains in the folder. Writes report an
 * error or nothing, while reads report bytes or nothing, so an empty optional means success for
 * the one and no snapshot for the other. What is read back is still zlib data, which the helpers
 * unpack before comparing.
 */
#include "lib/engine_snapshots.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <libdeflate.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <thread>
#include <functional>
#include <iterator>

#include "lib/atomic_write.h"
#include "lib/own_files_testing.h"
#include "lib/test_folder.h"

namespace glimmet {
namespace {

// Length comes from the view, so zero bytes survive when the caller gives an explicit size; a bare
// literal ends at its first zero byte.
std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// A kept snapshot as the page unpacks it (zlib format, checksum checked), or nothing when it is
// none or does not unpack.
std::optional<std::vector<std::uint8_t>> unpacked(const std::optional<std::vector<std::uint8_t>>& kept) {
  if (!kept) return std::nullopt;
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  // 64 KiB is enough for the short texts used here. Anything that unpacks larger makes libdeflate
  // report a failure, which would look like a damaged snapshot, so the 1 MiB test unpacks into a
  // buffer of its own.
  std::vector<std::uint8_t> out(1 << 16);
  std::size_t got = 0;
  libdeflate_result result = libdeflate_zlib_decompress(d, kept->data(), kept->size(), out.data(), out.size(), &got);
  libdeflate_free_decompressor(d);
  if (result != LIBDEFLATE_SUCCESS) return std::nullopt;
  // The buffer was larger than the data, so it is cut to the size libdeflate reported; otherwise
  // trailing zeros would spoil comparisons.
  out.resize(got);
  return out;
}

std::string contents(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Directory order is unspecified, hence the sort. The iterator throws when the folder doesn't
// exist, so callers need a write to have made it first.
std::vector<std::string> names_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

struct Snapshots {
  TestFolder root;
  // Declared after `root` because its initialiser uses that folder's path; members are built in
  // declaration order.
  SnapshotPlace place{root.path() / "engines", root.path() / "data/engine-snapshots"};
  Snapshots() {
    root.write("engines/pyodide/pyodide.mjs", "export const version = '1';");
    // The explicit 8 is needed: the literal starts with a zero byte, and without a length the
    // string would be empty.
    root.write("engines/pyodide/pyodide.asm.wasm", std::string("\0asm\1\0\0\0", 8));
  }
  // Finds the snapshot by listing the folder, so tests needn't work out the digest in its name.
  // Use it after a write and before adding other files, since a second entry fails the
  // expectation.
  std::filesystem::path only_file() const {
    auto names = names_in(place.folder);
    EXPECT_EQ(names.size(), 1u);
    return place.folder / names.front();
  }
};

TEST(EngineSnapshots, KeepsOneSnapshotPerPackVersionAndHandsItBack) {
  Snapshots s;
  EXPECT_FALSE(read_engine_snapshot(s.place, "pyodide", "314.0.7"));
  EXPECT_EQ(write_engine_snapshot(s.place, "pyodide", "314.0.7", bytes_of("memory")), std::nullopt);
  EXPECT_EQ(unpacked(read_engine_snapshot(s.place, "pyodide", "314.0.7")), bytes_of("memory"));
  // Its name is the pack's and its digest's; nothing else is left in the folder.
  auto digest = pack_digest(s.place.packs / "pyodide");
  ASSERT_TRUE(digest);
  auto name = s.only_file().filename().string();
  EXPECT_TRUE(name.starts_with("pyodide-") && name.ends_with(".snapshot")) << name;
  // The digest takes 64 characters, so the whole name is 8 + 64 + 9 = 81 characters long.
  EXPECT_EQ(name.size(), std::string("pyodide-").size() + 64 + std::string(".snapshot").size());
  // Another version text from the page is not this snapshot's.
  EXPECT_FALSE(read_engine_snapshot(s.place, "pyodide", "314.0.8"));
  // A second write replaces it.
  EXPECT_EQ(write_engine_snapshot(s.place, "pyodide", "314.0.8", bytes_of("newer")), std::nullopt);
  EXPECT_EQ(unpacked(read_engine_snapshot(s.place, "pyodide", "314.0.8")), bytes_of("newer"));
  // The pack's bytes didn't change between the two writes, so both have the same digest and file
  // name. The version text isn't part of the name, which is why 314.0.8 replaces 314.0.7 instead
  // of sitting beside it.
  EXPECT_EQ(names_in(s.place.folder).size(), 1u);
}

TEST(EngineSnapshots, KeepsASnapshotPackedAndHandsItBackWhole) {
  Snapshots s;
  std::vector<std::uint8_t> memory(1 << 20);
  // Marks one byte in every 4096 of an otherwise zero 1 MiB, with values 0 to 255 over the 256
  // steps. It packs very well, yet a lost or shifted stretch would show in the comparison.
  for (std::size_t k = 0; k < memory.size(); k += 4096) memory[k] = static_cast<std::uint8_t>(k / 4096);
  ASSERT_EQ(write_engine_snapshot(s.place, "pyodide", "v", memory), std::nullopt);
  // The bound is 1048576 / 16 = 65536 bytes, which a snapshot stored unpacked would far exceed.
  EXPECT_LT(std::filesystem::file_size(s.only_file()), memory.size() / 16);
  auto kept = read_engine_snapshot(s.place, "pyodide", "v");
  ASSERT_TRUE(kept);
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  std::vector<std::uint8_t> out(memory.size());
  // With a null size pointer libdeflate succeeds only if the output fills the buffer exactly, so
  // this checks the length too.
  EXPECT_EQ(libdeflate_zlib_decompress(d, kept->data(), kept->size(), out.data(), out.size(), nullptr), LIBDEFLATE_SUCCESS);
  libdeflate_free_decompressor(d);
  EXPECT_EQ(out, memory);
}

TEST(EngineSnapshots, AChangedPackHasNoSnapshotAndItsNewOneReplacesTheOld) {
  Snapshots s;
  ASSERT_EQ(write_engine_snapshot(s.place, "pyodide", "v", bytes_of("old pack")), std::nullopt);
  // Taken before the pack changes, because the next write gives the new snapshot another name.
  auto old_file = s.only_file();
  s.root.write("engines/pyodide/pyodide.asm.wasm", "rebuilt");
  EXPECT_FALSE(read_engine_snapshot(s.place, "pyodide", "v"));
  ASSERT_EQ(write_engine_snapshot(s.place, "pyodide", "v", bytes_of("new pack")), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(old_file));
  EXPECT_EQ(unpacked(read_engine_snapshot(s.place, "pyodide", "v")), bytes_of("new pack"));
  // Back to the old bytes: the old digest again, whose snapshot was removed.
  s.root.write("engines/pyodide/pyodide.asm.wasm", std::string("\0asm\1\0\0\0", 8));
  EXPECT_FALSE(read_engine_snapshot(s.place, "pyodide", "v"));
}

TEST(EngineSnapshots, ASnapshotOfAnotherPackUnderThisPacksNameIsNotTrusted) {
  Snapshots s;
  ASSERT_EQ(write_engine_snapshot(s.place, "pyodide", "v", bytes_of("old pack")), std::nullopt);
  std::string of_old_pack = contents(s.only_file());
  s.root.write("engines/pyodide/pyodide.asm.wasm", "rebuilt");
  ASSERT_EQ(write_engine_snapshot(s.place, "pyodide", "v", bytes_of("new pack")), std::nullopt);
  auto file = s.only_file();
  // The temporary stream is flushed and closed at the end of this statement, so the read below
  // sees the whole file. The name now matches the new pack while the contents still carry the old
  // pack's digest.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << of_old_pack;
  EXPECT_FALSE(read_engine_snapshot(s.place, "pyodide", "v"));
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(EngineSnapshots, FindsThePacksSnapshotAmongStrayOnes) {
  Snapshots s;
  ASSERT_EQ(write_engine_snapshot(s.place, "pyodide", "v", bytes_of("memory")), std::nullopt);
  auto file = s.only_file();
  // The copy has a well-formed name for the same pack but another digest, so a read that took any
  // file starting with the pack's name could pick the wrong one.
  std::filesystem::copy_file(file, s.place.folder / ("pyodide-" + std::string(64, 'a') + ".snapshot"));
  EXPECT_EQ(unpacked(read_engine_snapshot(s.place, "pyodide", "v")), bytes_of("memory"));
}

TEST(EngineSnapshots, NeverHandsBackADamagedSnapshot) {
  struct Case {
    const char* what;
    std::function<std::string(std::string)> damage;
  };
  // The offsets rely on the 7 characters of "314.0.7". The magic takes bytes 0 to 7, the digest 8
  // to 39, the version length 40 to 43, the text 44 to 50 and the kept length 51 to 58, so the
  // checksum starts at 59 and the flipped byte is 64. Setting byte 43 to 0x7f turns the length 7
  // into 0x7f000007, far beyond the file's end. The cut at 20 falls inside the digest.
  const Case cases[] = {
      {"a flipped byte in the snapshot", [](std::string file) { file.at(file.size() - 3) ^= 1; return file; }},
      // The checksum follows the magic, the pack's digest, the version text and its length, and the kept length.
      {"a flipped byte in the checksum", [](std::string file) { file.at(8 + 32 + 4 + 7 + 8 + 5) ^= 1; return file; }},
      {"cut short", [](std::string file) { return file.substr(0, file.size() - 1); }},
      {"a byte more", [](std::string file) { return file + "x"; }},
      {"cut inside the header", [](std::string file) { return file.substr(0, 20); }},
      {"empty", [](std::string) { return std::string(); }},
      {"another magic", [](std::string file) { return "X" + file.substr(1); }},
      {"a huge version length", [](std::string file) { return file.replace(8 + 32 + 3, 1, "\x7f"); }},
  };
  for (const auto& c : cases) {
    // Fresh for each case, since a read that rejects a file also removes it.
    Snapshots s;
    ASSERT_EQ(write_engine_snapshot(s.place, "pyodide", "314.0.7", bytes_of("the interpreter's memory")), std::nullopt);
    auto file = s.only_file();
    std::string damaged = c.damage(contents(file));
    std::ofstream(file, std::ios::binary | std::ios::trunc) << damaged;
    EXPECT_FALSE(read_engine_snapshot(s.place, "pyodide", "314.0.7")) << c.what;
    EXPECT_FALSE(std::filesystem::exists(file)) << c.what << ": the damaged file stays";
  }
}

TEST(EngineSnapshots, RefusesWhatItCannotKeep) {
  Snapshots s;
  struct Case {
    const char* pack;
    const char* version;
    std::vector<std::uint8_t> bytes;
  };
  const Case cases[] = {
      {"java", "1", bytes_of("x")},                // no such pack
      {"../pyodide", "1", bytes_of("x")},          // not a pack's name
      {"pyodide/..", "1", bytes_of("x")},
      {"", "1", bytes_of("x")},
      {"Pyodide", "1", bytes_of("x")},
      {"pyodide", "", bytes_of("x")},              // no version text
      {"pyodide", "1", {}},                        // nothing to keep
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(write_engine_snapshot(s.place, c.pack, c.version, c.bytes)) << c.pack << " " << c.version;
    EXPECT_FALSE(read_engine_snapshot(s.place, c.pack, c.version)) << c.pack;
  }
  // The folder may be absent or empty, but must hold no file. The existence test comes first
  // because listing a missing folder throws.
  EXPECT_FALSE(std::filesystem::exists(s.place.folder) && !names_in(s.place.folder).empty());
  // No folder of packs at all (the program's resource folder is unknown).
  EXPECT_TRUE(write_engine_snapshot(SnapshotPlace{{}, s.place.folder}, "pyodide", "1", bytes_of("x")));
}

TEST(EngineSnapshots, TheDigestCoversEveryFileNameAndByteButFollowsNoLink) {
  TestFolder root;
  root.write("p/a", "1");
  root.write("p/sub/b", "2");
  auto first = pack_digest(root.path() / "p");
  ASSERT_TRUE(first);
  EXPECT_EQ(pack_digest(root.path() / "p"), first);
  // The new text has the same length as the old, so a digest of names and sizes alone would miss
  // the change.
  root.write("p/sub/b", "3");
  auto changed = pack_digest(root.path() / "p");
  EXPECT_NE(changed, first);
  // Only the name changes here; the bytes stay the same, so the digest must cover names as well.
  std::filesystem::rename(root.path() / "p/sub/b", root.path() / "p/sub/c");
  EXPECT_NE(pack_digest(root.path() / "p"), changed);
  auto before_link = pack_digest(root.path() / "p");
  root.write("outside", "o");
  std::filesystem::create_symlink(root.path() / "outside", root.path() / "p/link");
  EXPECT_EQ(pack_digest(root.path() / "p"), before_link);
  EXPECT_FALSE(pack_digest(root.path() / "missing"));
  std::filesystem::create_directories(root.path() / "empty");
  // An empty folder gives no digest, just like a missing one, so it can't pass for a pack.
  EXPECT_FALSE(pack_digest(root.path() / "empty"));
}

// One call of a registered command, answered on the main context.
Answer call_command(const Dispatcher& dispatcher, const std::string& command, Json args, std::string_view raw_body = {},
                    bool raw = false) {
  Call call;
  call.command = command;
  call.args = std::move(args);
  call.raw = raw;
  call.body = bytes_of(raw_body);
  std::optional<Answer> answer;
  // The answer may arrive after `dispatch` returns, so the callback stores it and the loop below
  // runs the main context until it is there.
  EXPECT_TRUE(dispatcher.dispatch(std::move(call), [&](Answer a) { answer = std::move(a); }));
  // GLib's monotonic clock counts microseconds, so this is ten seconds from now. If no answer has
  // come by then, a failed one is returned in its place.
  gint64 deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
  while (!answer && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, TRUE);
  return answer.value_or(Answer::fail("no answer"));
}

TEST(EngineSnapshots, ASnapshotThatIsAFifoIsNeverOpenedAndTheNextSnapshotReplacesIt) {
  Snapshots s;
  // The pack's first snapshot names its file; a FIFO then takes that name.
  ASSERT_FALSE(write_engine_snapshot(s.place, "pyodide", "314.0.7", bytes_of("memory")));
  auto file = s.only_file();
  std::filesystem::remove(file);
  WatchedFifo fifo(file);
  ASSERT_TRUE(fifo.made());
  // Captures just the read, whose message must name the file and the reason.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(read_engine_snapshot(s.place, "pyodide", "314.0.7"));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Glimmet ignored the engine snapshot " + file.native() + ": it isn’t a regular file."),
            std::string::npos);
  EXPECT_FALSE(fifo.opened());
  ASSERT_FALSE(write_engine_snapshot(s.place, "pyodide", "314.0.7", bytes_of("memory again")));
  EXPECT_EQ(unpacked(read_engine_snapshot(s.place, "pyodide", "314.0.7")), bytes_of("memory again"));
  // Checked again because neither the replacing write nor the read after it may open the FIFO.
  EXPECT_FALSE(fifo.opened());
}

TEST(EngineSnapshots, ALinkToADeviceUnderASnapshotsNameIsNeverRead) {
  Snapshots s;
  ASSERT_FALSE(write_engine_snapshot(s.place, "pyodide", "314.0.7", bytes_of("memory")));
  auto file = s.only_file();
  std::filesystem::remove(file);
  // Reading /dev/zero never reaches an end, so a read that followed the link would not finish by
  // itself.
  std::filesystem::create_symlink("/dev/zero", file);
  EXPECT_FALSE(read_engine_snapshot(s.place, "pyodide", "314.0.7"));
}

TEST(EngineSnapshots, TheTemporaryFileOfAWriteCutShortInAnEarlierRunIsClearedAtTheStart) {
  Snapshots s;
  ASSERT_FALSE(write_engine_snapshot(s.place, "pyodide", "314.0.7", bytes_of("memory")));
  auto kept = s.only_file();
  // What a write killed half way leaves: its temporary file, a few MB, named as the write names it.
  auto stale = s.place.folder / temporary_name(kept.filename().native(), 0x5eed);
  std::ofstream(stale) << std::string(1 << 20, 'x');
  ASSERT_TRUE(is_temporary_name(stale.filename().native()));
  // Times are in nanoseconds, so the start is set 1 ms ahead to make the stale file, written just
  // now, count as older than it.
  std::int64_t started = file_clock_now() + 1'000'000;
  std::int64_t seconds = started / 1'000'000'000;
  // One made after this start is a write of this run, and a link or a folder is not such a file.
  auto fresh = s.place.folder / temporary_name(kept.filename().native(), 0xf00d);
  std::ofstream(fresh) << "now";
  // Access and modification time, both a minute past the start, so this file counts as made during
  // the run.
  struct timespec later[2] = {{seconds + 60, 0}, {seconds + 60, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, fresh.c_str(), later, 0), 0);
  std::filesystem::create_symlink(kept, s.place.folder / temporary_name("link", 1));
  std::filesystem::create_directory(s.place.folder / temporary_name("folder", 2));

  // Of the four temporary names just one qualifies: a regular file older than the start.
  EXPECT_EQ(clear_snapshot_leftovers(s.place, started), 1u);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(stale)));
  EXPECT_TRUE(std::filesystem::exists(fresh));
  EXPECT_TRUE(std::filesystem::is_symlink(s.place.folder / temporary_name("link", 1)));
  EXPECT_TRUE(std::filesystem::is_directory(s.place.folder / temporary_name("folder", 2)));
  EXPECT_EQ(unpacked(read_engine_snapshot(s.place, "pyodide", "314.0.7")), bytes_of("memory"));
  // The registration of the commands clears them on a thread of its own.
  std::ofstream(stale) << "again";
  // A minute before the earlier start, so the file is also older than the start that the
  // registration goes by.
  struct timespec earlier[2] = {{seconds - 60, 0}, {seconds - 60, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, stale.c_str(), earlier, 0), 0);
  Dispatcher d;
  register_engine_snapshot_commands(d, s.place);
  // Polls for at most 1000 × 5 ms, about five seconds, and stops as soon as the other thread has
  // removed the file.
  for (int i = 0; i < 1000 && std::filesystem::exists(stale); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(std::filesystem::exists(stale));
}

TEST(EngineSnapshots, TheCommandsTakeBytesAndAnswerBytesOrNull) {
  Snapshots s;
  Dispatcher d;
  register_engine_snapshot_commands(d, s.place);
  Json args = {{"pack", "pyodide"}, {"version", "314.0.7"}};
  auto none = call_command(d, "engine_snapshot", args);
  // Having no snapshot is a success with null, unlike the malformed pack name at the end, which is
  // a failure.
  EXPECT_TRUE(none.ok && !none.raw && none.value.is_null());

  auto as_json = call_command(d, "keep_engine_snapshot", args);
  EXPECT_FALSE(as_json.ok);
  // Eight bytes with a leading zero and a final 0xff, which is not valid UTF-8, so any handling as
  // text on the way would alter them.
  auto kept = call_command(d, "keep_engine_snapshot", args, std::string_view("\0memory\xff", 8), true);
  EXPECT_TRUE(kept.ok) << kept.error;

  auto back = call_command(d, "engine_snapshot", args);
  // The answer must be marked as packed, since its body is the zlib data as kept and the receiver
  // has to unpack it.
  ASSERT_TRUE(back.ok && back.raw && back.packed && back.body);
  EXPECT_EQ(unpacked(std::vector<std::uint8_t>(back.body->begin(), back.body->end())), bytes_of(std::string_view("\0memory\xff", 8)));

  for (const char* pack : {"../engines", "java"}) {
    auto refused = call_command(d, "keep_engine_snapshot", {{"pack", pack}, {"version", "1"}}, "x", true);
    EXPECT_FALSE(refused.ok) << pack;
  }
  EXPECT_FALSE(call_command(d, "engine_snapshot", {{"pack", "a/b"}, {"version", "1"}}).ok);
}

}  // namespace
}  // namespace glimmet
