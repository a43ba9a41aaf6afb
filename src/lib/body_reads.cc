#include "lib/body_reads.h"

#include <utility>

#include "lib/main_loop.h"

namespace glimmet {
namespace {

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

void run_read(gpointer data, gpointer) {
  auto* job = static_cast<ReadJob*>(data);
  std::vector<std::uint8_t> chunk(1 << 20);
  for (;;) {
    gssize n = g_input_stream_read(job->stream, chunk.data(), chunk.size(), nullptr, nullptr);
    if (n <= 0) break;
    job->bytes.insert(job->bytes.end(), chunk.begin(), chunk.begin() + n);
  }
  run_on_main_loop(finish_read, job);
}

}  // namespace

BodyReads::BodyReads(int threads)
    : alive_(std::make_shared<bool>(true)), pool_(g_thread_pool_new(run_read, nullptr, threads, FALSE, nullptr)) {}

BodyReads::~BodyReads() {
  g_thread_pool_free(pool_, FALSE, TRUE);
  *alive_ = false;
}

void BodyReads::read(GInputStream* stream, Ready ready) {
  if (!stream) {
    ready({});
    return;
  }
  g_thread_pool_push(pool_, new ReadJob{alive_, G_INPUT_STREAM(g_object_ref(stream)), std::move(ready), {}}, nullptr);
}

}  // namespace glimmet
