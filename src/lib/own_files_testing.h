// For tests of the host's reads of its own files: a FIFO that tells whether anything opened it.
#pragma once

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace glimmet {

// Makes a FIFO at `path` and watches it until it goes out of scope: any open of it is seen (by
// inotify, also one that doesn't wait), and a reader that opens it and waits there for a writer is
// let go at once, with nothing to read. A read that opens the FIFO therefore ends rather than
// holding the test for ever, and `opened()` says it did.
class WatchedFifo {
 public:
  explicit WatchedFifo(const std::filesystem::path& path) {
    made_ = ::mkfifo(path.c_str(), 0600) == 0;
    // The FIFO itself, whatever its name leads to later (a file put in its place, say).
    fifo_ = ::open(path.c_str(), O_PATH | O_CLOEXEC);
    notify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (notify_ >= 0) ::inotify_add_watch(notify_, path.c_str(), IN_OPEN);
    std::string self = "/proc/self/fd/" + std::to_string(fifo_);
    watcher_ = std::thread([this, self] {
      while (!done_) {
        // A FIFO opens for writing without waiting only while a reader has it open.
        int fd = ::open(self.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
          opened_ = true;
          ::close(fd);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
  }
  ~WatchedFifo() {
    done_ = true;
    watcher_.join();
    if (notify_ >= 0) ::close(notify_);
    if (fifo_ >= 0) ::close(fifo_);
  }
  WatchedFifo(const WatchedFifo&) = delete;
  WatchedFifo& operator=(const WatchedFifo&) = delete;

  bool made() const { return made_; }
  bool opened() {
    alignas(inotify_event) char events[4096];
    ssize_t n;
    while (notify_ >= 0 && (n = ::read(notify_, events, sizeof events)) > 0) {
      // Only opens count: the FIFO's removal, when a file takes its name, ends the watch too.
      for (char* at = events; at < events + n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        if (event->mask & IN_OPEN) opened_ = true;
        at += sizeof(inotify_event) + event->len;
      }
    }
    return opened_;
  }

 private:
  bool made_ = false;
  int fifo_ = -1;
  int notify_ = -1;
  std::atomic<bool> opened_{false};
  std::atomic<bool> done_{false};
  std::thread watcher_;
};

}  // namespace glimmet
