// Figures of the file commands on a real disk: listing a folder of 100,000 entries with
// `fs_read_dir`, replacing a 1 MB file with `write_file_atomically`, and reading a small file
// (the fixed cost of one call), each through the same scope checks the page's calls go through. Prints the median and the spread of several runs.
//
//   build/host/glimmet_file_bench [folder]    (default: a new folder under $TMPDIR)
#include <glib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "lib/file_commands.h"
#include "lib/folder_listing.h"

namespace fs = std::filesystem;
using glimmet::Answer;
using glimmet::Call;
using glimmet::FsScope;
using glimmet::Json;

namespace {

// Wall time and this thread's processor time: on a busy machine the second says more about the
// code, the first about what the user waits.
struct Clock {
  std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
  double cpu = cpu_now();
  static double cpu_now() {
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
  }
};

struct Times {
  std::vector<double> wall, cpu;
  void add(const Clock& start) {
    wall.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start.wall).count());
    cpu.push_back(Clock::cpu_now() - start.cpu);
  }
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void report(const char* what, const Times& times) {
  auto [low, high] = std::minmax_element(times.wall.begin(), times.wall.end());
  std::printf("%-40s median %7.3f ms (min %7.3f, max %7.3f), processor %7.3f ms   (%zu runs)\n", what,
              median(times.wall), *low, *high, median(times.cpu), times.wall.size());
}

std::string uri_escaped(const std::string& text) {
  gchar* escaped = g_uri_escape_string(text.c_str(), nullptr, FALSE);
  std::string out(escaped);
  g_free(escaped);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  fs::path base = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path();
  std::string pattern = (base / "glimmet-file-bench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  fs::path root = fs::canonical(pattern);
  // Removed however the run ends.
  struct Cleanup {
    fs::path folder;
    ~Cleanup() { fs::remove_all(folder); }
  } cleanup{root};
  FsScope scope({root / "data", root / "state" / "file-scope"});
  fs::path granted = root / "granted";
  fs::create_directories(granted / "big");
  scope.allow_folder(granted.native());

  constexpr int kEntries = 100000;
  for (int i = 0; i < kEntries; ++i) {
    std::ofstream(granted / "big" / ("entry-" + std::to_string(i) + ".txt"));
  }
  Times listing;
  for (int run = 0; run < 11; ++run) {
    Clock start;
    Answer answer = glimmet::fs_read_dir(scope, (granted / "big").native());
    listing.add(start);
    if (!answer.ok || answer.value["names"].size() != kEntries) {
      std::fprintf(stderr, "fs_read_dir failed: %s\n", answer.error.c_str());
      return 1;
    }
  }
  report("fs_read_dir, 100,000 entries", listing);

  Call call;
  call.command = "write_file_atomically";
  call.raw = true;
  call.args = Json{{"path", uri_escaped((granted / "one-megabyte.bin").native())}};
  call.body.assign(1 << 20, 'x');
  Times writing;
  for (int run = 0; run < 41; ++run) {
    call.body[run] = 'y';
    Clock start;
    Answer answer = glimmet::write_file_atomically(scope, call);
    writing.add(start);
    if (!answer.ok) {
      std::fprintf(stderr, "write_file_atomically failed: %s\n", answer.error.c_str());
      return 1;
    }
  }
  report("write_file_atomically, 1 MB (flushed)", writing);

  // The fixed cost of one call: the check and the open of a small file four folders down.
  fs::path small = granted / "a" / "b" / "c" / "d" / "small.txt";
  fs::create_directories(small.parent_path());
  std::ofstream(small) << "ten bytes.";
  Times reading;
  for (int run = 0; run < 2001; ++run) {
    Clock start;
    Answer answer = glimmet::fs_read_text_file(scope, small.native());
    reading.add(start);
    if (!answer.ok) {
      std::fprintf(stderr, "fs_read_text_file failed: %s\n", answer.error.c_str());
      return 1;
    }
  }
  report("fs_read_text_file, 10 bytes", reading);
  return 0;
}
