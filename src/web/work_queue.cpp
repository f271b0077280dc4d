/*
 * Runs items in the order offered on a fixed set of threads, which sleep on one condition variable
 * until offer adds work or close ends them.
 */
#include "web/work_queue.h"

#include <algorithm>

WorkQueue::WorkQueue(unsigned threads, std::size_t capacity) : capacity_(std::max<std::size_t>(capacity, 1)) {
  for (unsigned k = 0; k < std::max(threads, 1u); ++k) threads_.emplace_back([this] { serve(); });
}

WorkQueue::~WorkQueue() { close(); }

bool WorkQueue::offer(Item&& item) {
  {
    std::lock_guard lock(mutex_);
    if (closed_ || waiting_.size() >= capacity_) return false;
    waiting_.push_back(std::move(item));
  }
  ready_.notify_one();
  return true;
}

void WorkQueue::close() {
  std::deque<Item> dropped;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    // Taken out under the lock but dropped after it, so a drop function may call offer or waiting
    // without deadlock.
    dropped.swap(waiting_);
  }
  ready_.notify_all();
  for (Item& item : dropped) item.drop();
  for (std::thread& t : threads_) {
    // Lets the destructor close a queue that was already closed.
    if (t.joinable()) t.join();
  }
}

std::size_t WorkQueue::waiting() const {
  std::lock_guard lock(mutex_);
  return waiting_.size();
}

void WorkQueue::serve() {
  for (;;) {
    Item item;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [this] { return closed_ || !waiting_.empty(); });
      // Empty here means closed, so the thread ends.
      if (waiting_.empty()) return;
      item = std::move(waiting_.front());
      waiting_.pop_front();
    }
    item.run();
  }
}
