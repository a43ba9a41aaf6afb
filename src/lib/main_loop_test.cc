#include "lib/main_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace glimmet {
namespace {

struct Seen {
  std::atomic<bool> ran{false};
  std::thread::id on;
  int destroyed = 0;
};

gboolean note_thread(gpointer data) {
  auto* seen = static_cast<Seen*>(data);
  seen->on = std::this_thread::get_id();
  seen->ran = true;
  return G_SOURCE_REMOVE;
}

TEST(MainLoop, WorkFromAWorkerRunsOnTheMainLoopEvenWhileNobodyIteratesIt) {
  // Nobody holds the default context here, as between two iterations of the application's loop:
  // g_main_context_invoke would take it and run the work right on the worker.
  Seen seen;
  std::thread worker([&] {
    run_on_main_loop(note_thread, &seen, [](gpointer data) { static_cast<Seen*>(data)->destroyed++; });
  });
  worker.join();
  EXPECT_FALSE(seen.ran);
  for (int i = 0; i < 100 && !seen.ran; i++) g_main_context_iteration(nullptr, FALSE);
  ASSERT_TRUE(seen.ran);
  EXPECT_EQ(seen.on, std::this_thread::get_id());
  EXPECT_EQ(seen.destroyed, 1);
}

TEST(MainLoop, WorkFromTheMainLoopItselfRunsAtOnce) {
  Seen outer;
  Seen inner;
  struct Both {
    Seen* outer;
    Seen* inner;
  } both{&outer, &inner};
  run_on_main_loop(
      [](gpointer data) -> gboolean {
        auto* both = static_cast<Both*>(data);
        run_on_main_loop(note_thread, both->inner);
        // Inside an iteration, the inner work has already run when the call returns.
        both->outer->ran = both->inner->ran.load();
        return G_SOURCE_REMOVE;
      },
      &both);
  for (int i = 0; i < 100 && !inner.ran; i++) g_main_context_iteration(nullptr, FALSE);
  EXPECT_TRUE(inner.ran);
  EXPECT_TRUE(outer.ran);
}

}  // namespace
}  // namespace glimmet
