// Command request bodies read off the main thread.
//
// A command's body reaches the page scheme as a stream. A Java run from a matching worker carries
// its text in one, tens of megabytes; read to its end on the main thread, it held everything else
// the program does there (drawing, the page's other commands, a WebDriver session) for seconds.
// Here each stream is read to its end on a thread of a small pool, and the bytes come back to the
// main context, where the command then goes on. So is a body the page handed over ahead as a
// memory file: copying tens of megabytes out of it held the main loop for half a second. Meanwhile the main loop, and the commands whose
// bodies are already whole, go on.
//
// Main thread only, apart from the reading itself.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace glimmet {

class BodyReads {
 public:
  using Ready = std::function<void(std::vector<std::uint8_t> body)>;

  explicit BodyReads(int threads);
  BodyReads(const BodyReads&) = delete;
  BodyReads& operator=(const BodyReads&) = delete;
  // Waits for the reads under way, and hands none of their bodies on.
  ~BodyReads();

  // Reads `stream` to its end (a read that fails ends the body there) and calls `ready` with its
  // bytes on the main context; at once, with no bytes, when `stream` is null (no body). A reference
  // to the stream is taken and dropped on the main context, so that a stream whose owner lives on
  // the main thread is only ever released there.
  void read(GInputStream* stream, Ready ready);

  using FileReady = std::function<void(std::optional<std::vector<std::uint8_t>> body)>;

  // Reads the memory file `fd` (a body the page handed over ahead, `page_bodies.h`), which this
  // takes and closes, and calls `ready` with its bytes on the main context, or with nullopt when
  // it can't be read. Never calls `ready` before it returns.
  void read_file(int fd, FileReady ready);

 private:
  std::shared_ptr<bool> alive_;
  GThreadPool* pool_;
};

}  // namespace glimmet
