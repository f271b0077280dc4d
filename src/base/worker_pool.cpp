#include "base/worker_pool.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/fail.h"

namespace {

// Unclaimed items form the range [front, back): the caller takes from the
// front, in order, and helpers from the back, so the caller meets an item
// still in a helper's hands at most once per batch, where the two ends meet.
// Both ends live in one word so that a claim is a single compare-exchange.
constexpr std::uint64_t pack(std::uint32_t front, std::uint32_t back) { return (std::uint64_t{front} << 32) | back; }
constexpr std::uint32_t front_of(std::uint64_t range) { return static_cast<std::uint32_t>(range >> 32); }
constexpr std::uint32_t back_of(std::uint64_t range) { return static_cast<std::uint32_t>(range); }

}  // namespace

struct WorkerPool::Shared {
  std::mutex mutex;
  std::condition_variable start;
  std::condition_variable finished;
  // The batch in flight; written under the mutex before `batch` is bumped.
  const std::function<void(std::size_t)>* produce = nullptr;
  std::atomic<std::uint64_t> unclaimed{0};
  // ready[i] turns true (release) once produce(i) has returned.
  std::unique_ptr<std::atomic<bool>[]> ready;
  std::size_t ready_capacity = 0;
  std::uint64_t batch = 0;
  std::size_t working = 0;  // helpers that have not yet finished the batch
  bool stopping = false;
  std::vector<std::thread> helpers;

  // Claims the first unclaimed item for the caller; false when none is left.
  bool claim_front(std::size_t& item) {
    std::uint64_t range = unclaimed.load(std::memory_order_relaxed);
    for (;;) {
      if (front_of(range) >= back_of(range)) return false;
      if (unclaimed.compare_exchange_weak(range, pack(front_of(range) + 1, back_of(range)),
                                          std::memory_order_relaxed)) {
        item = front_of(range);
        return true;
      }
    }
  }

  bool claim_back(std::size_t& item) {
    std::uint64_t range = unclaimed.load(std::memory_order_relaxed);
    for (;;) {
      if (front_of(range) >= back_of(range)) return false;
      if (unclaimed.compare_exchange_weak(range, pack(front_of(range), back_of(range) - 1),
                                          std::memory_order_relaxed)) {
        item = back_of(range) - 1;
        return true;
      }
    }
  }

  void helper_main() {
    std::uint64_t seen = 0;
    std::unique_lock lock(mutex);
    for (;;) {
      start.wait(lock, [&] { return stopping || batch != seen; });
      if (stopping) return;
      seen = batch;
      lock.unlock();
      for (std::size_t i; claim_back(i);) {
        (*produce)(i);
        ready[i].store(true, std::memory_order_release);
      }
      lock.lock();
      if (--working == 0) finished.notify_one();
    }
  }
};

WorkerPool::WorkerPool(std::size_t threads) : shared_(std::make_unique<Shared>()) {
  const std::size_t helpers = threads > 1 ? threads - 1 : 0;
  shared_->helpers.reserve(helpers);
  for (std::size_t i = 0; i < helpers; ++i) {
    shared_->helpers.emplace_back([s = shared_.get()] { s->helper_main(); });
  }
}

WorkerPool::~WorkerPool() {
  if (!shared_) return;
  {
    std::lock_guard lock(shared_->mutex);
    shared_->stopping = true;
  }
  shared_->start.notify_all();
  for (std::thread& t : shared_->helpers) t.join();
}

WorkerPool::WorkerPool(WorkerPool&&) noexcept = default;

WorkerPool& WorkerPool::operator=(WorkerPool&& other) noexcept {
  if (this != &other) {
    WorkerPool old(std::move(*this));
    shared_ = std::move(other.shared_);
  }
  return *this;
}

std::size_t WorkerPool::threads() const { return shared_->helpers.size() + 1; }

void WorkerPool::for_each_in_order(std::size_t count, const std::function<void(std::size_t)>& produce,
                                   const std::function<void(std::size_t)>& consume) {
  Shared& s = *shared_;
  // Waking helpers costs more than one item saves.
  if (s.helpers.empty() || count < 2) {
    for (std::size_t i = 0; i < count; ++i) {
      produce(i);
      consume(i);
    }
    return;
  }
  if (count > std::numeric_limits<std::uint32_t>::max()) fail("worker pool batch too large: " + std::to_string(count));
  if (count > s.ready_capacity) {
    s.ready = std::make_unique<std::atomic<bool>[]>(count);
    s.ready_capacity = count;
  }
  for (std::size_t i = 0; i < count; ++i) s.ready[i].store(false, std::memory_order_relaxed);
  {
    std::lock_guard lock(s.mutex);
    s.produce = &produce;
    s.unclaimed.store(pack(0, static_cast<std::uint32_t>(count)), std::memory_order_relaxed);
    s.working = s.helpers.size();
    ++s.batch;
  }
  s.start.notify_all();

  std::size_t i = 0;
  for (std::size_t mine; s.claim_front(mine); ++i) {
    produce(mine);
    consume(mine);
  }
  // The rest went to helpers; they finish from the meeting point outward.
  for (; i < count; ++i) {
    while (!s.ready[i].load(std::memory_order_acquire)) std::this_thread::yield();
    consume(i);
  }

  std::unique_lock lock(s.mutex);
  s.finished.wait(lock, [&] { return s.working == 0; });
  s.produce = nullptr;
}

std::size_t all_cores() {
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : n;
}
