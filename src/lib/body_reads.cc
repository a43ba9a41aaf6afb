#include "lib/body_reads.h"

#include <unistd.h>

#include <utility>

#include "lib/main_loop.h"
#include "lib/page_bodies.h"

namespace glimmet {
namespace {

// What a thread of the pool runs: the read, which then hands its bytes to the main context.
using PoolJob = std::function<void()>;

void run_job(gpointer data, gpointer) {
  std::unique_ptr<PoolJob> job(static_cast<PoolJob*>(data));
  (*job)();
}

struct ReadJob {
  std::shared_ptr<bool> alive;  // the reader's, read on the main context only
  GInputStream* stream;         // owned reference, released on the main context
  BodyReads::Ready ready;
  std::vector<std::uint8_t> bytes;
};

gboolean finish_read(gpointer data) {
  std::unique_ptr<ReadJob> job(static_cast<ReadJob*>(data));
  g_object_unref(job->stream);
  if (*job->alive) job->ready(std::move(job->bytes));
  return G_SOURCE_REMOVE;
}

void run_read(ReadJob* job) {
  std::vector<std::uint8_t> chunk(1 << 20);
  for (;;) {
    gssize n = g_input_stream_read(job->stream, chunk.data(), chunk.size(), nullptr, nullptr);
    if (n <= 0) break;
    job->bytes.insert(job->bytes.end(), chunk.begin(), chunk.begin() + n);
  }
  run_on_main_loop(finish_read, job);
}

struct FileJob {
  std::shared_ptr<bool> alive;  // the reader's, read on the main context only
  BodyReads::FileReady ready;
  std::optional<std::vector<std::uint8_t>> bytes;
};

gboolean finish_file(gpointer data) {
  std::unique_ptr<FileJob> job(static_cast<FileJob*>(data));
  if (*job->alive) job->ready(std::move(job->bytes));
  return G_SOURCE_REMOVE;
}

}  // namespace

BodyReads::BodyReads(int threads)
    : alive_(std::make_shared<bool>(true)), pool_(g_thread_pool_new(run_job, nullptr, threads, FALSE, nullptr)) {}

BodyReads::~BodyReads() {
  g_thread_pool_free(pool_, FALSE, TRUE);
  *alive_ = false;
}

void BodyReads::read(GInputStream* stream, Ready ready) {
  if (!stream) {
    ready({});
    return;
  }
  auto* job = new ReadJob{alive_, G_INPUT_STREAM(g_object_ref(stream)), std::move(ready), {}};
  g_thread_pool_push(pool_, new PoolJob([job] { run_read(job); }), nullptr);
}

void BodyReads::read_file(int fd, FileReady ready) {
  auto* job = new FileJob{alive_, std::move(ready), std::nullopt};
  g_thread_pool_push(pool_, new PoolJob([job, fd] {
                       job->bytes = read_body_file(fd);
                       ::close(fd);
                       run_on_main_loop(finish_file, job);
                     }),
                     nullptr);
}

}  // namespace glimmet
