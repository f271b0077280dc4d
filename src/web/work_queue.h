#pragma once
// A fixed number of threads that take work from a queue of bounded length,
// for the server's requests that need more than a lookup (a tile to make, a
// chunk to generate): the threads that handle connections hand such work
// over and never wait for it. A full queue refuses more work, so that a crowd
// of requests costs a refusal each instead of memory.
//
//   WorkQueue queue(4, 256);
//   if (!queue.offer({.run = [&] { ... }, .drop = [&] { ... }})) answer_busy();
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class WorkQueue {
 public:
  struct Item {
    std::function<void()> run;
    // Called instead of run for an item still waiting when the queue closes.
    std::function<void()> drop;
  };

  // threads and capacity are taken as at least 1.
  WorkQueue(unsigned threads, std::size_t capacity);
  WorkQueue(const WorkQueue&) = delete;
  WorkQueue& operator=(const WorkQueue&) = delete;
  ~WorkQueue();

  // False, and the item untouched, when capacity items wait already or the
  // queue is closed.
  bool offer(Item&& item);
  // Drops every waiting item and returns once the running ones have returned.
  // Later offers are refused.
  void close();

  std::size_t waiting() const;

 private:
  void serve();

  const std::size_t capacity_;
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Item> waiting_;
  bool closed_ = false;
  std::vector<std::thread> threads_;
};
