/*
 * Exercises a pool that runs a producing callback over a range of indexes and passes the indexes
 * to a consuming callback in ascending order. Atomic counters show how often each item was
 * produced, and a plain vector records the order of consumption. Further tests look for work done
 * off the calling thread and for a pool that still works after being moved.
 */
#include "base/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(WorkerPool, ProducesEveryItemOnceAndConsumesThemInOrder) {
  for (const std::size_t threads : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{4}}) {
    WorkerPool pool(threads);
    // A request for 0 threads must report 1; the other sizes come back unchanged.
    EXPECT_EQ(pool.threads(), threads == 0 ? 1u : threads);
    // Several batches of different sizes through the same threads.
    for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{500}}) {
      std::vector<std::uint64_t> results(count, 0);
      // Atomic so that an item produced twice by different threads is still counted correctly;
      // consumed has no lock and relies on consuming calls that never overlap.
      std::vector<std::atomic<int>> produced(count);
      std::vector<std::size_t> consumed;
      pool.for_each_in_order(
          count,
          [&](std::size_t i) {
            produced[i].fetch_add(1);
            results[i] = std::uint64_t{i} * i + 1;
          },
          [&](std::size_t i) {
            EXPECT_EQ(results[i], std::uint64_t{i} * i + 1) << "consumed before it was produced";
            consumed.push_back(i);
          });
      std::vector<std::size_t> expected(count);
      for (std::size_t i = 0; i < count; ++i) expected[i] = i;
      EXPECT_EQ(consumed, expected) << threads << " threads, " << count << " items";
      for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(produced[i].load(), 1) << "item " << i;
    }
  }
}

TEST(WorkerPool, HelpersReallyShareTheWork) {
  WorkerPool pool(2);
  std::atomic<int> on_other_threads{0};
  const std::thread::id caller = std::this_thread::get_id();
  // Items slow enough that the helper wakes before the caller has taken them all.
  pool.for_each_in_order(
      200,
      [&](std::size_t) {
        if (std::this_thread::get_id() != caller) on_other_threads.fetch_add(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      },
      [](std::size_t) {});
  EXPECT_GT(on_other_threads.load(), 0);
}

TEST(WorkerPool, SurvivesBeingMoved) {
  WorkerPool a(3);
  WorkerPool b(std::move(a));
  WorkerPool c(1);
  // The target already holds a pool of 1 thread, so this covers replacing a live pool, and c must
  // then report 3.
  c = std::move(b);
  EXPECT_EQ(c.threads(), 3u);
  std::vector<int> seen;
  c.for_each_in_order(
      5, [](std::size_t) {}, [&](std::size_t i) { seen.push_back(static_cast<int>(i)); });
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4}));
}

}  // namespace
