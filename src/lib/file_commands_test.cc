/*
 * Runs the file commands on a real folder tree under /tmp and compares answers, error sentences
 * and the disk afterwards. One fixture builds a granted folder, a sibling folder outside the grant
 * and the scope between them; tests mostly call the commands directly with that scope, and one
 * goes through the dispatcher and the GLib main context. A derived fixture changes the disk from
 * hooks that the scope calls between its check and the use, once with openat2 and once with the
 * component walk. Both hooks and the openat2 switch are state that outlasts one call, so tests
 * reset them where it matters.
 */
#include "lib/file_commands.h"
#include "lib/folder_listing.h"

#include "lib/packed_answer.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <climits>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <set>
#include <sstream>
#include <utility>

namespace glimmet {
namespace {

namespace fs = std::filesystem;

// Builds a new tree for each test, so a test may leave links, odd modes or special files behind.
// The grant and the outside folder are siblings, which is why "../outside" seen from the grant
// leads out of it.
class FileCommandsTest : public ::testing::Test {
 protected:
  // The order matters: the temporary folder must exist before it can be resolved, and the scope
  // needs the resolved root. The application-data folder is only named here, not made, so a test
  // that writes there has to create it first.
  void SetUp() override {
    char pattern[] = "/tmp/glimmet-files-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    // Resolved at once so that links above the test's folder cannot make the paths built from it
    // differ from their resolved form.
    root_ = fs::canonical(pattern);
    scope_ = std::make_unique<FsScope>(ScopeFolders{
        root_ / "data" / "se.corvel.glimmet", root_ / "state" / "se.corvel.glimmet" / "file-scope"});
    fs::create_directories(root_ / "granted");
    fs::create_directories(root_ / "outside");
    scope_->allow_folder(granted().native());
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path granted() const { return root_ / "granted"; }
  // Truncates what is there, so calling it again resets a file that a hook has made longer. It
  // follows links, as any plain open does.
  static void put(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }
  // A file that can't be opened gives an empty string, the same as an empty file, so comparing
  // with some text also shows that the file exists.
  static std::string get(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
  }
  // Puts the path into the arguments exactly as given, so that a test can also send a malformed
  // encoding. The command's name is a default which callers for other commands overwrite.
  static Call bytes_call(const std::string& encoded_path, const std::string& body) {
    Call call;
    call.command = "write_file_atomically";
    call.args = Json{{"path", encoded_path}};
    call.body.assign(body.begin(), body.end());
    call.raw = true;
    return call;
  }
  // Escapes everything but unreserved characters, the slash included: "/a b" becomes "%2Fa%20b".
  // GLib allocates the result, so it is copied and then released with g_free.
  static std::string encode(const std::string& path) {
    gchar* escaped = g_uri_escape_string(path.c_str(), nullptr, FALSE);
    std::string text(escaped);
    g_free(escaped);
    return text;
  }
  // Compares the whole sentence, since that text is what the user reads. A mismatch is recorded
  // without ending the test, so the cases after it still run.
  static void expect_fail(const Answer& answer, const std::string& sentence) {
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.error, sentence);
  }
  static void expect_ok(const Answer& answer) {
    EXPECT_TRUE(answer.ok) << answer.error;
  }

  fs::path root_;
  // A pointer because the scope can only be built in SetUp, once the root folder is known.
  std::unique_ptr<FsScope> scope_;
};

// Two sentences tell the two checks apart: "won’t write to" for a path whose text breaks the rule
// (relative, or with ".."), "isn’t allowed to write" for a well-formed path outside the grants.
TEST_F(FileCommandsTest, WriteTextRefusesBrokenPathsWithTheirOwnSentences) {
  std::string outside = (root_ / "outside" / "x.txt").native();
  expect_fail(write_text_file_atomically(*scope_, "notes.txt", "x"), "Glimmet won’t write to notes.txt");
  std::string dotted = granted().native() + "/../outside/x.txt";
  expect_fail(write_text_file_atomically(*scope_, dotted, "x"), "Glimmet won’t write to " + dotted);
  expect_fail(write_text_file_atomically(*scope_, outside, "x"),
              "Glimmet isn’t allowed to write " + outside);
  EXPECT_FALSE(fs::exists(outside));
  expect_fail(write_text_file_atomically(*scope_, "/", "x"), "Glimmet isn’t allowed to write /");
  // With the root itself granted, "/" passes both checks, and the write then fails because there
  // is no parent folder to put a file in.
  scope_->allow_folder("/");
  expect_fail(write_text_file_atomically(*scope_, "/", "x"), "The file has no folder");
}

TEST_F(FileCommandsTest, WriteTextNeedsNoGrantInTheApplicationDataFolder) {
  fs::path library = scope_->app_data() / "library.json";
  // Made by hand because the write doesn't create missing parents; without it the answer would be
  // the system's "No such file or directory".
  fs::create_directories(scope_->app_data());
  expect_ok(write_text_file_atomically(*scope_, library.native(), "{\"patterns\":[]}"));
  EXPECT_EQ(get(library), "{\"patterns\":[]}");
  // The same path as bytes is allowed by the scope, which holds the data folder from the start.
  expect_ok(write_file_atomically(*scope_, bytes_call(encode(library.native()), "[]")));
  EXPECT_EQ(get(library), "[]");
}

// Walks through the refusals one by one: a body not sent as bytes, a path that is absent or not
// visible ASCII, a broken encoding, a path the scope refuses, and last the system's own error.
TEST_F(FileCommandsTest, WriteBytesChecksTheBodyHeaderAndEncoding) {
  fs::path target = granted() / "a b.txt";
  Call json = bytes_call(encode(target.native()), "x");
  json.raw = false;
  expect_fail(write_file_atomically(*scope_, json), "The file's bytes didn't come as bytes");
  Call missing = bytes_call("", "x");
  missing.args = Json::object();
  expect_fail(write_file_atomically(*scope_, missing), "No path given");
  // An unescaped "é", like the line break in the next case, is outside visible ASCII and is
  // treated as if no path had come at all.
  expect_fail(write_file_atomically(*scope_, bytes_call(granted().native() + "/é", "x")),
              "No path given");
  expect_fail(write_file_atomically(*scope_, bytes_call("/tmp/a\nb", "x")), "No path given");
  // "%2" is an escape cut short. In the next case "%FF" is a complete escape, but the byte 0xFF
  // can't occur in UTF-8, so both give the sentence for an undecodable path.
  expect_fail(write_file_atomically(*scope_, bytes_call("%2Ftmp%2", "x")), "The path isn't valid");
  expect_fail(write_file_atomically(*scope_, bytes_call("%FF", "x")), "The path isn't valid");
  std::string dotted = granted().native() + "/../outside/y";
  // Here a path with ".." and a relative one get the scope's sentence, where the text command
  // answers "won’t write to" for the same kinds of path.
  expect_fail(write_file_atomically(*scope_, bytes_call(encode(dotted), "x")),
              "Glimmet isn’t allowed to write " + dotted);
  expect_fail(write_file_atomically(*scope_, bytes_call("relative", "x")),
              "Glimmet isn’t allowed to write relative");
  EXPECT_FALSE(fs::exists(target));
  // Any other failure is the system's own text, as for the temporary file itself.
  expect_fail(write_file_atomically(*scope_, bytes_call(encode((granted() / "none" / "x").native()), "x")),
              "No such file or directory (os error 2)");
  expect_fail(write_text_file_atomically(*scope_, (granted() / "none" / "x").native(), "x"),
              "No such file or directory (os error 2)");
  // The byte 0xFF is not valid UTF-8, so finding it unchanged in the file shows that the body is
  // written without any text conversion.
  expect_ok(write_file_atomically(*scope_, bytes_call(encode(target.native()), "x\xFFy")));
  EXPECT_EQ(get(target), "x\xFFy");
}

// The replacement happens at the resolved path: the link stays a link and its target gets the new
// content. Renaming over the path as sent would have turned the link into a plain file.
TEST_F(FileCommandsTest, WritingThroughALinkReplacesTheFileItLeadsTo) {
  put(granted() / "real.txt", "old");
  fs::create_symlink(granted() / "real.txt", granted() / "link.txt");
  expect_ok(write_text_file_atomically(*scope_, (granted() / "link.txt").native(), "new"));
  EXPECT_TRUE(fs::is_symlink(granted() / "link.txt"));
  EXPECT_EQ(get(granted() / "real.txt"), "new");

  // A link that leads out of the scope is refused, and its target keeps its content.
  put(root_ / "outside" / "secret.txt", "secret");
  // Two ways out are tried: a link as the last part of the path, and a link to a folder in the
  // middle of it.
  fs::create_symlink(root_ / "outside" / "secret.txt", granted() / "escape.txt");
  fs::create_directory_symlink(root_ / "outside", granted() / "out");
  std::string via_file = (granted() / "escape.txt").native();
  std::string via_folder = (granted() / "out" / "secret.txt").native();
  expect_fail(write_text_file_atomically(*scope_, via_file, "x"),
              "Glimmet isn’t allowed to write " + via_file);
  expect_fail(write_file_atomically(*scope_, bytes_call(encode(via_folder), "x")),
              "Glimmet isn’t allowed to write " + via_folder);
  EXPECT_EQ(get(root_ / "outside" / "secret.txt"), "secret");
}

// Renaming over a file needs write permission on its folder, not on the file, so a replace by
// rename could overwrite a read-only target. The test holds the command to refusing it with the
// error a direct write would give.
TEST_F(FileCommandsTest, AReadOnlyTargetIsRefusedAndKept) {
  put(granted() / "ro.txt", "keep");
  ::chmod((granted() / "ro.txt").c_str(), 0444);
  expect_fail(write_text_file_atomically(*scope_, (granted() / "ro.txt").native(), "gone"),
              "Permission denied (os error 13)");
  EXPECT_EQ(get(granted() / "ro.txt"), "keep");
  // One entry means that the refused write left no temporary file beside the target.
  EXPECT_EQ(std::distance(fs::directory_iterator(granted()), fs::directory_iterator()), 1);
}

// Neither command needs the path to exist: "x" is never created, and the answers depend on the
// path's text and the scope alone.
TEST_F(FileCommandsTest, RememberAndShowAnswerByRuleAndScope) {
  std::string inside = (granted() / "x").native();
  std::string outside = (root_ / "outside").native();
  expect_ok(remember_access(*scope_, inside));
  expect_fail(remember_access(*scope_, outside), "Glimmet can’t remember " + outside);
  expect_fail(remember_access(*scope_, "x/y"), "Glimmet can’t remember x/y");

  std::vector<std::string> shown;
  // Records what reaches the launcher, so that the comparison below shows it was called once, for
  // the allowed path, and not for the refused ones.
  FileManagerLauncher works = [&](const std::string& path) -> std::optional<std::string> {
    shown.push_back(path);
    return std::nullopt;
  };
  // Text returned by a launcher means failure, and the command puts its own words in front of it.
  FileManagerLauncher broken = [](const std::string&) -> std::optional<std::string> {
    return "Failed to execute child process “xdg-open” (No such file or directory)";
  };
  expect_ok(show_in_finder(*scope_, inside, works));
  expect_fail(show_in_finder(*scope_, outside, works), "Glimmet won’t show " + outside);
  // This path would resolve to the granted folder, which is in scope; it is refused for the ".."
  // in its text.
  expect_fail(show_in_finder(*scope_, inside + "/..", works), "Glimmet won’t show " + inside + "/..");
  EXPECT_EQ(shown, std::vector<std::string>{inside});
  expect_fail(show_in_finder(*scope_, inside, broken),
              "Can’t start the file manager: Failed to execute child process “xdg-open” (No such "
              "file or directory)");
}

TEST_F(FileCommandsTest, ReadsTextAndBytesInsideTheScopeOnly) {
  // Three bytes of byte-order mark, then an invalid 0xFF. The text read drops the mark and puts
  // U+FFFD for the bad byte, while the byte read returns the content untouched.
  put(granted() / "bom.txt", "\xEF\xBB\xBFhi\xFFthere");
  Answer text = fs_read_text_file(*scope_, (granted() / "bom.txt").native());
  expect_ok(text);
  EXPECT_EQ(text.value, "hi\uFFFDthere");
  Answer bytes = fs_read_file(*scope_, (granted() / "bom.txt").native());
  expect_ok(bytes);
  EXPECT_TRUE(bytes.raw);
  EXPECT_EQ(bytes.body, "\xEF\xBB\xBFhi\xFFthere");

  put(root_ / "outside" / "secret.txt", "secret");
  fs::create_symlink(root_ / "outside" / "secret.txt", granted() / "peek");
  std::string peek = (granted() / "peek").native();
  // The path lies inside the grant and only its target is outside, so the check must judge the
  // resolved form. The sentence still names the path as it was sent and doesn't reveal where the
  // link leads.
  expect_fail(fs_read_text_file(*scope_, peek), "Glimmet isn’t allowed to read " + peek);
  std::string missing = (granted() / "missing.txt").native();
  expect_fail(fs_read_file(*scope_, missing),
              "Couldn’t read " + missing + ": No such file or directory (os error 2)");
}

TEST_F(FileCommandsTest, MetadataJudgesTheLinkItselfAndWhatItLeadsTo) {
  put(granted() / "f.txt", "12345");
  fs::create_symlink(granted() / "f.txt", granted() / "l");
  Answer file = fs_metadata(*scope_, (granted() / "f.txt").native());
  EXPECT_EQ(file.value, (Json{{"isFile", true}, {"isDirectory", false}, {"isSymlink", false}, {"size", 5}}));
  Answer link = fs_metadata(*scope_, (granted() / "l").native());
  // The size is that of the target's five characters, not the length of the link's own text; only
  // isSymlink describes the link.
  EXPECT_EQ(link.value, (Json{{"isFile", true}, {"isDirectory", false}, {"isSymlink", true}, {"size", 5}}));
  Answer none = fs_metadata(*scope_, (granted() / "none").native());
  // A missing file is a successful answer holding null here, while the reads fail for it.
  expect_ok(none);
  EXPECT_TRUE(none.value.is_null());
}

// One bad path must not fail the whole call: each gets its own entry, in the order of the request.
// The first file has 8 bytes and fits the limit of 10; the second has 11 and is reported as too
// large.
TEST_F(FileCommandsTest, ReadsManyTextFilesInOneCallEachAsTheSingleReadDoes) {
  put(granted() / "a.txt", "\xEF\xBB\xBFone \xFF");
  put(granted() / "big.txt", std::string(11, 'x'));
  put(root_ / "outside" / "secret.txt", "no");
  fs::create_symlink(root_ / "outside" / "secret.txt", granted() / "link.txt");
  std::string missing = (granted() / "gone.txt").native();
  std::string outside = (root_ / "outside" / "secret.txt").native();
  std::string link = (granted() / "link.txt").native();
  Json paths = Json::array({(granted() / "a.txt").native(), (granted() / "big.txt").native(), missing, outside, link});
  Answer answer = fs_read_text_files(*scope_, paths, 10);
  expect_ok(answer);
  ASSERT_EQ(answer.value.size(), 5u);
  EXPECT_EQ(answer.value[0], (Json{{"text", "one \xEF\xBF\xBD"}}));
  EXPECT_EQ(answer.value[1], (Json{{"tooLarge", true}}));
  // The last three paths (missing, outside, and a link leading outside) must carry exactly the
  // sentence of the single read, so that the two ways of reading can't drift apart.
  for (std::size_t i = 2; i < 5; ++i) {
    Answer single = fs_read_text_file(*scope_, paths[i].get<std::string>());
    ASSERT_FALSE(single.ok);
    EXPECT_EQ(answer.value[i], (Json{{"error", single.error}}));
  }
  // A list holding something other than a string is refused as a whole, and so is one of 257
  // paths, one more than a call may carry.
  expect_fail(fs_read_text_files(*scope_, Json::array({1}), 10), "No list of paths given");
  expect_fail(fs_read_text_files(*scope_, Json(std::vector<std::string>(kTextFilesPerCall + 1, missing)), 10),
              "No list of paths given");
}

// Reads take at most their limit (the host's own when none is given, and never more): a file over
// it is not read, and one that grows past it while it is read stops the read, so a sparse file
// larger than memory, or one that never stops growing, cannot exhaust it.
TEST_F(FileCommandsTest, ReadsStopAtTheirLimitForSparseAndGrowingFiles) {
  // Creates a file of the given length without writing data: extending it with ftruncate leaves a
  // hole, so even a size beyond the disk's free space takes almost no room.
  auto sized = [&](const std::string& name, off_t size) {
    std::string path = (granted() / name).native();
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    EXPECT_TRUE(fd) << path;
    EXPECT_EQ(::ftruncate(fd.get(), size), 0) << path;  // sparse: no disk and no memory
    return path;
  };
  // 64 << 30 bytes are 65536 times 2^20, hence the "65536.0 MB" in the sentences below.
  std::string huge = sized("huge.bin", off_t{64} << 30);  // larger than the machine's memory
  std::string over = sized("over.bin", off_t{300} << 20);
  put(granted() / "small.txt", std::string(11, 'x'));
  std::string small = (granted() / "small.txt").native();
  // The largest possible limit, to show that a caller can't raise the limit above kReadLimit: the
  // sentence still says 256.0 MB.
  constexpr std::uint64_t kAny = std::numeric_limits<std::uint64_t>::max();
  struct Case {
    std::string path;
    std::uint64_t limit;
    std::string sentence;
  } cases[] = {
      {huge, kReadLimit, huge + " is 65536.0 MB; files up to 256.0 MB can be opened."},
      {huge, kAny, huge + " is 65536.0 MB; files up to 256.0 MB can be opened."},
      {over, kAny, over + " is 300.0 MB; files up to 256.0 MB can be opened."},
      {over, 1 << 20, over + " is 300.0 MB; files up to 1.0 MB can be opened."},
      {small, 10, small + " is 11 B; files up to 10 B can be opened."},
  };
  for (const Case& c : cases) {
    expect_fail(fs_read_text_file(*scope_, c.path, c.limit), c.sentence);
    expect_fail(fs_read_file(*scope_, c.path, c.limit), c.sentence);
    // The batch read reports the same condition as a flag instead of a sentence.
    Answer many = fs_read_text_files(*scope_, Json::array({c.path}), c.limit);
    EXPECT_EQ(many.value, Json::array({Json{{"tooLarge", true}}})) << c.path;
  }
  // The limit is inclusive: 11 bytes with a limit of 11 are read, while the same file with a limit
  // of 10 was refused above.
  Answer fits = fs_read_text_file(*scope_, small, 11);
  expect_ok(fits);
  EXPECT_EQ(fits.value, std::string(11, 'x'));

  // Grown between the look at its size and the read: by a little, read whole; past the limit,
  // the read stops there.
  std::string grows = (granted() / "grows.txt").native();
  // Five bytes plus 100 stay far below the 1 MB limit, so the read must return the added bytes
  // too. The second case adds 3 MB and 5 bytes, which takes the file past the limit after its size
  // was found acceptable.
  struct Growth {
    std::size_t added;
    std::optional<std::string> sentence;
  } growths[] = {
      {100, std::nullopt},
      {(3u << 20) + 5, grows + " grew past 1.0 MB while it was read; files up to 1.0 MB can be opened."},
  };
  for (const Growth& growth : growths) {
    // The hook appends on each read, so the file has to be put back to "start" before every run;
    // otherwise the growth of earlier runs would add up and the expected text would no longer
    // match.
    scope_->set_hook_before_read([&](int) { std::ofstream(grows, std::ios::app) << std::string(growth.added, 'g'); });
    std::string whole = "start" + std::string(growth.added, 'g');
    // The two reads keep their result in different places, the text in the JSON value and the
    // bytes in the raw body, so each brings its own way to get at it.
    struct Read {
      std::function<Answer()> run;
      std::function<std::string(const Answer&)> got;
    } reads[] = {
        {[&] { return fs_read_text_file(*scope_, grows, 1 << 20); }, [](const Answer& a) { return a.value.get<std::string>(); }},
        {[&] { return fs_read_file(*scope_, grows, 1 << 20); }, [](const Answer& a) { return a.body.value_or(""); }},
    };
    for (const Read& read : reads) {
      put(grows, "start");
      Answer answer = read.run();
      if (growth.sentence) {
        expect_fail(answer, *growth.sentence);
      } else {
        expect_ok(answer);
        EXPECT_EQ(read.got(answer), whole);
      }
    }
    put(grows, "start");
    Answer many = fs_read_text_files(*scope_, Json::array({grows}), 1 << 20);
    EXPECT_EQ(many.value, Json::array({growth.sentence ? Json{{"tooLarge", true}}
                                                       : Json{{"text", whole}}}));
  }
}

// For a page that takes memory files, a large file's bytes go straight into a sealed one, kept to
// the same limit as any read, even when the file grows while it is copied; a small file stays in
// the body.
TEST_F(FileCommandsTest, LargeReadsForThePageComeAsASealedMemoryFileWithinTheLimit) {
  // Checks the seals, then returns the memory file's content. Its size is taken from fstat, so a
  // file left longer than the data would show up as trailing zeros in the comparison. Reading with
  // pread at offset 0 makes it independent of where the descriptor's position was left.
  auto memory_bytes = [](const Answer& answer) {
    EXPECT_TRUE(answer.memory_file);
    EXPECT_FALSE(answer.body);
    if (!answer.memory_file) return std::string();
    int fd = *answer.memory_file;
    EXPECT_EQ(::fcntl(fd, F_GET_SEALS), F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
    struct stat info {};
    EXPECT_EQ(::fstat(fd, &info), 0);
    std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
    EXPECT_EQ(::pread(fd, bytes.data(), bytes.size(), 0), info.st_size);
    return bytes;
  };
  std::string large = (granted() / "large.txt").native();
  std::string start;
  // Starts well above the size from which memory files are used. The numbered lines make every
  // part of the content different, so a block copied twice or to the wrong place changes the
  // result.
  for (int i = 0; start.size() < kPackFromBytes * 3; i++) start += "line " + std::to_string(i) + "\n";
  struct Growth {
    std::size_t added;
    std::optional<std::string> sentence;
  } growths[] = {
      {0, std::nullopt},
      {100, std::nullopt},
      {(3u << 20) + 5, large + " grew past 1.0 MB while it was read; files up to 1.0 MB can be opened."},
  };
  for (const Growth& growth : growths) {
    put(large, start);
    scope_->set_hook_before_read([&](int) { std::ofstream(large, std::ios::app) << std::string(growth.added, 'g'); });
    // The last argument asks for a memory file. The three cases are a file that doesn't change,
    // one that grows by 100 bytes, which must be included, and one that grows past the limit,
    // which must fail instead of coming back cut short.
    Answer answer = fs_read_file(*scope_, large, 1 << 20, true);
    if (growth.sentence) {
      expect_fail(answer, *growth.sentence);
    } else {
      expect_ok(answer);
      EXPECT_TRUE(answer.raw);
      EXPECT_EQ(memory_bytes(answer), start + std::string(growth.added, 'g'));
    }
  }
  // Taken off because the last hook would otherwise still be in place for the read of the small
  // file.
  scope_->set_hook_before_read(nullptr);
  put(granted() / "small.txt", "small");
  Answer small = fs_read_file(*scope_, (granted() / "small.txt").native(), 1 << 20, true);
  expect_ok(small);
  EXPECT_FALSE(small.memory_file);
  EXPECT_EQ(small.body, "small");
}

// A FIFO with no writer would hold a read's open for ever, and enough of them every thread of the
// host's pool; anything that isn't a regular file is refused at once instead. The calls go through
// the dispatcher, as the page's do: more FIFO reads than the pool has threads, then a listing and
// a look at an ordinary file, which must be answered too.
TEST_F(FileCommandsTest, SpecialFilesAreRefusedWithoutHoldingThePool) {
  Dispatcher dispatcher;
  register_file_commands(dispatcher, *scope_);
  std::vector<std::string> fifos;
  for (int i = 0; i < 17; ++i) {
    fifos.push_back((granted() / ("fifo-" + std::to_string(i))).native());
    ASSERT_EQ(::mkfifo(fifos.back().c_str(), 0600), 0);
  }
  put(granted() / "plain.txt", "plain");
  // Granted on purpose, so that the refusal below comes from the kind of file and not from the
  // scope.
  ASSERT_TRUE(scope_->allow_file("/dev/null"));
  std::string socket_path = (granted() / "socket").native();
  Fd listening(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  struct sockaddr_un address {};
  address.sun_family = AF_UNIX;
  // The length must be strictly smaller than the field: the address was zeroed, so at least one
  // zero byte then remains after the copied path to end it.
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::copy(socket_path.begin(), socket_path.end(), address.sun_path);
  // Binding is what creates the socket's entry in the folder; nothing needs to listen on it for
  // the read to meet it.
  ASSERT_EQ(::bind(listening.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

  // An empty error marks a call that must succeed, and then the value is compared; otherwise only
  // the sentence is.
  struct Expected {
    std::string command;
    Json args;
    Json value;          // when answered
    std::string error;   // when failed
  };
  std::vector<Expected> calls;
  for (std::size_t i = 0; i < fifos.size(); ++i) {
    // Alternates between the two single reads, so both have to open a FIFO without waiting.
    calls.push_back({i % 2 ? "fs_read_file" : "fs_read_text_file", {{"path", fifos[i]}}, nullptr, fifos[i] + " isn’t a file"});
  }
  calls.push_back({"fs_read_text_file", {{"path", "/dev/null"}}, nullptr, "/dev/null isn’t a file"});
  calls.push_back({"fs_read_file", {{"path", socket_path}}, nullptr, socket_path + " isn’t a file"});
  calls.push_back({"fs_read_dir", {{"path", fifos[1]}}, nullptr,
                   "Couldn’t list " + fifos[1] + ": Not a directory (os error 20)"});
  // The same special files inside a batch: each fails in its own entry, and the ordinary file
  // after them is still read.
  calls.push_back({"fs_read_text_files",
                   {{"paths", {fifos[0], "/dev/null", (granted() / "plain.txt").native()}}},
                   Json::array({Json{{"error", fifos[0] + " isn’t a file"}}, Json{{"error", "/dev/null isn’t a file"}},
                                Json{{"text", "plain"}}}),
                   {}});
  calls.push_back({"fs_metadata", {{"path", (granted() / "plain.txt").native()}},
                   Json{{"isFile", true}, {"isDirectory", false}, {"isSymlink", false}, {"size", 5}}, {}});
  calls.push_back({"fs_read_dir", {{"path", (granted() / "none").native()}}, nullptr,
                   "Couldn’t list " + (granted() / "none").native() + ": No such file or directory (os error 2)"});

  // Sized before the first call goes out, because the callbacks write into it by reference and
  // index. An empty slot means that the answer hasn't come yet.
  std::vector<std::optional<Answer>> answers(calls.size());
  for (std::size_t i = 0; i < calls.size(); ++i) {
    Call call;
    call.command = calls[i].command;
    call.args = calls[i].args;
    ASSERT_TRUE(dispatcher.dispatch(std::move(call), [&answers, i](Answer a) { answers[i] = std::move(a); }));
  }
  auto all_answered = [&] { return std::all_of(answers.begin(), answers.end(), [](const auto& a) { return a.has_value(); }); };
  gint64 deadline = g_get_monotonic_time() + 60 * G_USEC_PER_SEC;
  // Never blocks: when the main context has nothing to do it sleeps for a millisecond, so the loop
  // gets back to its deadline even if no answer ever arrives.
  auto turn = [] {
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  };
  while (!all_answered() && g_get_monotonic_time() < deadline) turn();
  // Noted before the waiting reads are let go; afterwards every call has its answer and the
  // failure could no longer be seen.
  bool waited = !all_answered();
  // Reads still waiting are let go by a writer, so that the test ends either way.
  while (!all_answered()) {
    for (const std::string& fifo : fifos) {
      // Without a reader, opening a FIFO for writing with O_NONBLOCK fails at once instead of
      // waiting. With a read stuck in its open, it succeeds and releases it, and closing gives
      // that read its end of file. It is repeated because reads queued behind the stuck ones reach
      // their own FIFO later.
      int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (writer >= 0) ::close(writer);
    }
    turn();
  }
  EXPECT_FALSE(waited) << "calls were still waiting after a minute";
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const Expected& expected = calls[i];
    std::string what = expected.command + " " + expected.args.dump();
    if (expected.error.empty()) {
      EXPECT_TRUE(answers[i]->ok) << what << ": " << answers[i]->error;
      EXPECT_EQ(answers[i]->value, expected.value) << what;
    } else {
      expect_fail(*answers[i], expected.error);
    }
  }
}

TEST_F(FileCommandsTest, NewFilesAndFoldersStayInsideAndNeverOverwrite) {
  fs::path copy = granted() / ".glimmet-backups" / "2026-01-02 03.04.05" / "sub" / "a.txt";
  expect_ok(fs_mkdir(*scope_, copy.parent_path().native()));
  // The second request finds the whole chain in place and must succeed without changing anything.
  expect_ok(fs_mkdir(*scope_, copy.parent_path().native()));
  // The path is sent unescaped, with its space, since this command takes the argument as it is and
  // not percent-encoded.
  Call call = bytes_call(copy.native(), "original");
  call.command = "fs_write_new_file";
  expect_ok(fs_write_new_file(*scope_, call));
  EXPECT_EQ(get(copy), "original");
  Answer again = fs_write_new_file(*scope_, call);
  expect_fail(again, "Couldn’t write " + copy.native() + ": File exists (os error 17)");
  EXPECT_EQ(get(copy), "original");
  // The copy is written under a temporary name and renamed whole; the refused one leaves nothing.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(copy.parent_path())) names.push_back(entry.path().filename());
  // Just the file itself: neither the successful write nor the refused one left a temporary name
  // behind.
  EXPECT_EQ(names, std::vector<std::string>{"a.txt"});

  std::string outside = (root_ / "outside" / "made").native();
  expect_fail(fs_mkdir(*scope_, outside), "Glimmet isn’t allowed to write " + outside);
  EXPECT_FALSE(fs::exists(outside));
}

// A folder request is checked whole before the first folder is made: one that would be refused
// part way (a path too long to check, a name too long, a link that leads out) leaves nothing.
TEST_F(FileCommandsTest, MkdirRefusesAWholeRequestBeforeMakingAnything) {
  put(granted() / "plain.txt", "plain");
  // The target begins with a folder that doesn't exist and then climbs above the grant. Making
  // folders step by step along it would leave "new" behind before the way out was noticed.
  fs::create_directory_symlink("new/../../../outside/made", granted() / "away");
  // A path of exactly `length` bytes: nested folders "b", then one name to make up the length.
  auto deep = [&](std::size_t length) {
    std::string path = granted().native();
    while (path.size() + 20 < length) path += "/b";
    return path + "/" + std::string(length - path.size() - 1, 'c');
  };
  std::string five_thousand = granted().native();
  while (five_thousand.size() < 5000) five_thousand += "/a";
  // One byte over the usual limit of 255 for a name. Its parents "x" and "y" are fine, so they
  // would be left behind if folders were made before every name was checked.
  std::string long_name = (granted() / "x" / "y" / std::string(256, 'n')).native();
  std::string away = (granted() / "away").native();
  std::string under_file = (granted() / "plain.txt" / "sub").native();
  auto too_long = [](const std::string& path) {
    return "Couldn’t make the folder " + path + ": File name too long (os error 36)";
  };
  struct Case {
    std::string path;
    std::string sentence;
  } cases[] = {
      {five_thousand, too_long(five_thousand)},
      {deep(PATH_MAX), too_long(deep(PATH_MAX))},
      {long_name, too_long(long_name)},
      {away, "Glimmet isn’t allowed to write " + away},
      {under_file, "Couldn’t make the folder " + under_file + ": Not a directory (os error 20)"},
  };
  // Lists everything under the root, the outside folder included. Links to folders are listed but
  // not entered, which is the iterator's default.
  auto everything = [&] {
    std::set<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(root_)) found.insert(entry.path().native());
    return found;
  };
  const std::set<std::string> before = everything();
  for (const Case& c : cases) {
    expect_fail(fs_mkdir(*scope_, c.path), c.sentence);
    std::vector<std::string> made;
    // Needs both sides sorted, which the sets give. The result is sorted as well, so the first
    // entry shown is the outermost folder that was wrongly made.
    std::ranges::set_difference(everything(), before, std::back_inserter(made));
    EXPECT_TRUE(made.empty()) << c.path.substr(0, 80) << "…: made " << made.size() << ", the first "
                              << (made.empty() ? "" : made.front());
  }
  // One byte shorter, the path can be checked, and is made.
  expect_ok(fs_mkdir(*scope_, deep(PATH_MAX - 1)));
  EXPECT_TRUE(fs::is_directory(deep(PATH_MAX - 1)));
}

// The scope is checked on one resolution and used on that same one. The hook runs between the
// check and the use and changes the disk there, as another process racing the command could; the
// cases run with openat2 and with the component walk used where the kernel lacks it.
class ScopeRaceTest : public FileCommandsTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    FileCommandsTest::SetUp();
    // The switch lives outside the fixture and returns its former setting, which is kept so that
    // TearDown can put it back for the tests that follow.
    was_openat2_ = use_openat2(GetParam());
    fs::create_directories(granted() / "in");
    // The two files named f.txt differ in text and in size, 6 bytes against 14, so even an answer
    // that only gives a size shows which of them was reached.
    put(granted() / "in" / "f.txt", "inside");
    put(root_ / "outside" / "f.txt", kSecret);
    put(root_ / "outside" / "only-outside.txt", kSecret);
  }
  void TearDown() override {
    use_openat2(was_openat2_);
    FileCommandsTest::TearDown();
  }

  static constexpr const char* kSecret = "SECRET-OUTSIDE";

  // Every command that reaches the disk, on `base` (a folder path as the page would send it).
  struct Command {
    const char* name;
    std::function<Answer(FsScope&, const std::string& base)> run;
  };
  // Each writing command has its own target name, so they can run one after another on the same
  // folder. fs_write_new_file refuses an existing file, so it can succeed only once per folder in
  // a test.
  static std::vector<Command> commands() {
    auto new_file = [](FsScope& scope, const std::string& base) {
      Call call = bytes_call(base + "/n.txt", "new");
      call.command = "fs_write_new_file";
      return fs_write_new_file(scope, call);
    };
    return {
        {"fs_read_text_file", [](FsScope& s, const std::string& b) { return fs_read_text_file(s, b + "/f.txt"); }},
        {"fs_read_file", [](FsScope& s, const std::string& b) { return fs_read_file(s, b + "/f.txt"); }},
        {"fs_read_dir", [](FsScope& s, const std::string& b) { return fs_read_dir(s, b); }},
        {"fs_metadata", [](FsScope& s, const std::string& b) { return fs_metadata(s, b + "/f.txt"); }},
        {"fs_mkdir", [](FsScope& s, const std::string& b) { return fs_mkdir(s, b + "/made/deeper"); }},
        {"fs_write_new_file", new_file},
        {"write_text_file_atomically",
         [](FsScope& s, const std::string& b) { return write_text_file_atomically(s, b + "/w.txt", "written"); }},
        {"write_file_atomically",
         [](FsScope& s, const std::string& b) { return write_file_atomically(s, bytes_call(encode(b + "/b.txt"), "bytes")); }},
    };
  }

  // Nothing of the outside folder may show in an answer, and nothing there may change.
  void expect_outside_untouched(const Answer& answer, const std::string& what) {
    // Picks what the page would see: the sentence of a failure, the bytes of a raw answer, or the
    // JSON as text. The searches below then cover content, a listed name, and the 14 bytes that
    // metadata would report for the outside file.
    std::string shown = !answer.ok ? answer.error : answer.raw ? answer.body.value_or("") : answer.value.dump();
    for (const char* leak : {"SECRET", "only-outside", "\"size\":14"}) {
      EXPECT_EQ(shown.find(leak), std::string::npos) << what << ": " << shown;
    }
    // Comparing the full set of names also catches a folder made there or a temporary file left
    // over.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(root_ / "outside")) names.insert(entry.path().filename());
    EXPECT_EQ(names, (std::set<std::string>{"f.txt", "only-outside.txt"})) << what;
    EXPECT_EQ(get(root_ / "outside" / "f.txt"), kSecret) << what;
  }

  bool was_openat2_ = true;
};

TEST_P(ScopeRaceTest, ALinkRepointedAfterTheCheckIsNotFollowedByTheUse) {
  // G/swap leads to G/in when checked; the hook points it outside before the command uses it.
  for (const Command& command : commands()) {
    // Removes the link of the round before, not the folder it leads to; in the first round there
    // is nothing to remove, which is no error.
    fs::remove(granted() / "swap");
    fs::create_directory_symlink(granted() / "in", granted() / "swap");
    bool armed = true;
    scope_->set_hook_after_check([&](const fs::path&) {
      // The hook acts once and clears the flag, so a second check within the same command changes
      // nothing more. The flag also proves afterwards that the hook really ran; without that, a
      // command that skipped it would pass unnoticed.
      if (!std::exchange(armed, false)) return;
      fs::create_directory_symlink(root_ / "outside", granted() / "swap.new");
      // Renaming a prepared link over the old one swaps them in one step, so the path is never
      // missing in between.
      fs::rename(granted() / "swap.new", granted() / "swap");
    });
    Answer answer = command.run(*scope_, (granted() / "swap").native());
    EXPECT_FALSE(armed) << command.name;
    expect_outside_untouched(answer, command.name);
    // The checked resolution (G/in) is what was used, so every command did its work there.
    EXPECT_TRUE(answer.ok) << command.name << ": " << answer.error;
  }
  EXPECT_EQ(get(granted() / "in" / "w.txt"), "written");
  EXPECT_EQ(get(granted() / "in" / "b.txt"), "bytes");
  EXPECT_EQ(get(granted() / "in" / "n.txt"), "new");
  EXPECT_TRUE(fs::is_directory(granted() / "in" / "made" / "deeper"));
}

// Unlike a link changed on the way, here the checked folder itself is moved off and a link put in
// its place. The resolved path now leads out, so the commands must refuse instead of doing their
// work.
TEST_P(ScopeRaceTest, AFolderReplacedByALinkOutAfterTheCheckIsRefused) {
  struct Swap {
    const char* name;
    std::function<void(const fs::path& granted, const fs::path& outside)> make_link;
  };
  const Swap swaps[] = {
      {"absolute link", [](const fs::path& g, const fs::path& o) { fs::create_directory_symlink(o, g / "in"); }},
      {"relative link", [](const fs::path& g, const fs::path&) { fs::create_directory_symlink("../outside", g / "in"); }},
      {"chain of links",
       [](const fs::path& g, const fs::path&) {
         fs::create_directory_symlink("hop", g / "in");
         fs::create_directory_symlink("../outside", g / "hop");
       }},
  };
  for (const Swap& swap : swaps) {
    for (const Command& command : commands()) {
      std::string what = std::string(swap.name) + ", " + command.name;
      bool armed = true;
      scope_->set_hook_after_check([&](const fs::path&) {
        if (!std::exchange(armed, false)) return;
        fs::rename(granted() / "in", granted() / "in-was");
        swap.make_link(granted(), root_ / "outside");
      });
      Answer answer = command.run(*scope_, (granted() / "in").native());
      EXPECT_FALSE(armed) << what;
      EXPECT_FALSE(answer.ok) << what;
      // Only the beginning is compared, because the verb and the path after it differ between
      // commands.
      EXPECT_TRUE(answer.error.starts_with("Glimmet isn’t allowed to ")) << what << ": " << answer.error;
      expect_outside_untouched(answer, what);
      fs::remove(granted() / "in");
      // Exists only after the chain of links; for the other two forms this removes nothing. The
      // links must be gone before the real folder can be renamed back.
      fs::remove(granted() / "hop");
      fs::rename(granted() / "in-was", granted() / "in");
    }
  }
}

// The commands get the granted folder itself as their base, and it holds no f.txt of its own. A
// read that succeeded could therefore only have reached the outside folder through the link.
TEST_P(ScopeRaceTest, AGrantReplacedByALinkIsRefusedBeforeAndDuringAUse) {
  auto replace_grant = [&] {
    fs::rename(granted(), root_ / "granted-was");
    fs::create_directory_symlink(root_ / "outside", granted());
  };
  auto restore_grant = [&] {
    fs::remove(granted());
    fs::rename(root_ / "granted-was", granted());
  };
  for (const Command& command : commands()) {
    // Replaced before the command: the check itself sees the link lead out.
    replace_grant();
    Answer before = command.run(*scope_, granted().native());
    EXPECT_FALSE(before.ok) << command.name;
    expect_outside_untouched(before, command.name);
    restore_grant();

    // Replaced between the check and the use: the grant's folder is opened without links.
    bool armed = true;
    scope_->set_hook_after_check([&](const fs::path&) {
      if (std::exchange(armed, false)) replace_grant();
    });
    Answer during = command.run(*scope_, granted().native());
    EXPECT_FALSE(armed) << command.name;
    EXPECT_FALSE(during.ok) << command.name;
    EXPECT_TRUE(during.error.starts_with("Glimmet isn’t allowed to ")) << command.name << ": " << during.error;
    expect_outside_untouched(during, command.name);
    restore_grant();
    // The hook refers to a flag that ends with this round, and the next round starts with a
    // command run before a new hook is set, so it has to be taken off here.
    scope_->set_hook_after_check({});
  }
}

// Two chains of two links each: "out" goes through "hop" to the outside folder, "near" through
// "step" to "in". Refusing every link would fail the second, and checking only the first link
// would let the first one out.
TEST_P(ScopeRaceTest, LinkChainsAreFollowedWhileTheyStayInside) {
  fs::create_directory_symlink("hop", granted() / "out");
  fs::create_directory_symlink("../outside", granted() / "hop");
  fs::create_directory_symlink("step", granted() / "near");
  fs::create_directory_symlink("in", granted() / "step");
  for (const Command& command : commands()) {
    Answer out = command.run(*scope_, (granted() / "out").native());
    EXPECT_FALSE(out.ok) << command.name;
    EXPECT_TRUE(out.error.starts_with("Glimmet isn’t allowed to ")) << command.name << ": " << out.error;
    expect_outside_untouched(out, command.name);
    expect_ok(command.run(*scope_, (granted() / "near").native()));
  }
  EXPECT_EQ(get(granted() / "in" / "w.txt"), "written");
  EXPECT_TRUE(fs::is_directory(granted() / "in" / "made" / "deeper"));
}

// Bool() yields false and true, and the function turns them into "walk" and "openat2", so a
// failing test's name says which way of opening was in use.
INSTANTIATE_TEST_SUITE_P(Openat2AndWalk, ScopeRaceTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "openat2" : "walk";
                         });

}  // namespace
}  // namespace glimmet
