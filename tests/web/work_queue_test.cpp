#include "web/work_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace {

TEST(WorkQueue, RefusesBeyondItsCapacityAndDropsWhatWaitsWhenClosed) {
  WorkQueue queue(1, 3);
  std::promise<void> release;
  std::promise<void> started;
  std::atomic<int> ran{0}, dropped{0};
  // The one thread is held by the first item while the others wait.
  ASSERT_TRUE(queue.offer({.run =
                               [&, wait = release.get_future().share()] {
                                 started.set_value();
                                 wait.wait();
                                 ++ran;
                               },
                           .drop = [&] { ++dropped; }}));
  started.get_future().wait();
  for (int k = 0; k < 3; ++k) EXPECT_TRUE(queue.offer({.run = [&] { ++ran; }, .drop = [&] { ++dropped; }})) << k;
  EXPECT_FALSE(queue.offer({.run = [&] { ++ran; }, .drop = [&] { ++dropped; }}));
  EXPECT_EQ(queue.waiting(), 3u);

  std::thread closer([&] { queue.close(); });
  while (queue.waiting() > 0) std::this_thread::yield();  // dropped while the first still runs
  release.set_value();
  closer.join();
  // The running item finished; the three that waited were dropped, not run.
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(dropped, 3);
  EXPECT_FALSE(queue.offer({.run = [&] { ++ran; }, .drop = [&] { ++dropped; }}));
}

TEST(WorkQueue, RunsEveryItemOfferedOnItsThreads) {
  std::atomic<int> ran{0};
  {
    WorkQueue queue(3, 1000);
    for (int k = 0; k < 500; ++k) ASSERT_TRUE(queue.offer({.run = [&] { ++ran; }, .drop = [] {}}));
    while (queue.waiting() > 0) std::this_thread::yield();
  }
  EXPECT_EQ(ran, 500);
}

}  // namespace
