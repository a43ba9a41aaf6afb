#include "lib/body_reads.h"

#include <gio/gunixinputstream.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "shell/test_main_loop.h"

namespace glimmet {
namespace {

// A body that comes through a pipe: its first part at once, the rest only once `release` is
// called (or, so that a test of a main thread held by the read ends rather than hangs, after ten
// seconds), then the pipe's end.
class HeldBody {
 public:
  HeldBody(std::string first, std::string rest) {
    int ends[2];
    EXPECT_EQ(::pipe(ends), 0);
    stream_ = g_unix_input_stream_new(ends[0], TRUE);
    writer_ = std::thread([this, fd = ends[1], first = std::move(first), rest = std::move(rest)] {
      write_all(fd, first);
      {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(10), [this] { return released_; });
      }
      write_all(fd, rest);
      ::close(fd);
    });
  }
  ~HeldBody() {
    release();
    writer_.join();
    g_object_unref(stream_);
  }
  GInputStream* stream() const { return stream_; }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  static void write_all(int fd, const std::string& text) {
    for (std::size_t done = 0; done < text.size();) {
      ssize_t n = ::write(fd, text.data() + done, text.size() - done);
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
    }
  }
  GInputStream* stream_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool released_ = false;
  std::thread writer_;
};

std::string text_of(const std::vector<std::uint8_t>& body) { return std::string(body.begin(), body.end()); }

TEST(BodyReads, TheMainLoopRunsWhileABodyIsRead) {
  // The rest of the body comes only once the main loop has run something else: a timer, another
  // request, WebDriver. Read on the main thread, the body would be whole before that ever ran.
  BodyReads reads(2);
  std::string first(3 << 20, 'a');
  std::string rest(2 << 20, 'b');
  HeldBody held(first, rest);
  struct Probe {
    HeldBody* held;
    bool ran = false;
  } probe{&held};
  bool loop_ran_before_the_body = false;
  std::string read;
  reads.read(held.stream(), [&](std::vector<std::uint8_t> body) {
    loop_ran_before_the_body = probe.ran;
    read = text_of(body);
  });
  guint source = g_idle_add(
      [](gpointer data) {
        auto* probe = static_cast<Probe*>(data);
        probe->ran = true;
        probe->held->release();
        return G_SOURCE_REMOVE;
      },
      &probe);
  bool whole = spin_until([&] { return !read.empty(); });
  if (!probe.ran) g_source_remove(source);
  ASSERT_TRUE(whole);
  EXPECT_TRUE(loop_ran_before_the_body);
  EXPECT_EQ(read.size(), first.size() + rest.size());
  EXPECT_EQ(read, first + rest);
}

TEST(BodyReads, ACommandWhoseBodyIsWholeGoesOnWhileALargeOneIsRead) {
  // A large body still being read, then a small one and none: those two go on meanwhile, and each
  // command gets its own bytes.
  BodyReads reads(2);
  HeldBody large(std::string(1 << 20, 'x'), "end");
  GInputStream* small = g_memory_input_stream_new_from_data("small", 5, nullptr);
  std::vector<std::string> handed;
  auto keep = [&](std::string name) {
    return [&handed, name](std::vector<std::uint8_t> body) { handed.push_back(name + ":" + text_of(body).substr(0, 5) + ":" + std::to_string(body.size())); };
  };
  reads.read(large.stream(), keep("large"));
  reads.read(small, keep("small"));
  g_object_unref(small);
  reads.read(nullptr, keep("none"));
  EXPECT_EQ(handed, (std::vector<std::string>{"none::0"}));
  ASSERT_TRUE(spin_until([&] { return handed.size() == 2; }));
  large.release();
  ASSERT_TRUE(spin_until([&] { return handed.size() == 3; }));
  EXPECT_EQ(handed, (std::vector<std::string>{"none::0", "small:small:5", "large:xxxxx:1048579"}));
}

TEST(BodyReads, AMemoryFileHandedOverAheadIsReadWholeAfterTheCallReturns) {
  // The page's memory file comes with its offset at its end, where the writer left it; the read
  // goes to the pool, so nothing is handed on before the main loop runs again. A descriptor that
  // can't be read answers nothing.
  BodyReads reads(2);
  std::string text(3 << 20, 'm');
  text.back() = 'z';
  int file = ::memfd_create("glimmet-test-body", MFD_CLOEXEC);
  ASSERT_EQ(::write(file, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  std::vector<std::string> handed;
  auto keep = [&](std::string name) {
    return [&handed, name](std::optional<std::vector<std::uint8_t>> body) {
      handed.push_back(name + ":" + (body ? std::to_string(body->size()) + ":" + text_of(*body).substr(body->size() - 2, 2) : "none"));
    };
  };
  reads.read_file(file, keep("file"));
  reads.read_file(-1, keep("none"));
  EXPECT_TRUE(handed.empty());
  ASSERT_TRUE(spin_until([&] { return handed.size() == 2; }));
  std::sort(handed.begin(), handed.end());
  EXPECT_EQ(handed, (std::vector<std::string>{"file:" + std::to_string(text.size()) + ":mz", "none:none"}));
}

}  // namespace
}  // namespace glimmet
