#pragma once
// A small pool of threads that live as long as the pool, for work that splits
// into independent items whose results must still be used in order: the
// calling thread produces and consumes items from the front while the helpers
// produce from the back, and once the two meet the caller consumes the
// helpers' results in order. No thread is made per batch.
#include <cstddef>
#include <functional>
#include <memory>

class WorkerPool {
 public:
  // threads counts the calling thread too, so 1 means no extra thread at all;
  // 0 is taken as 1.
  explicit WorkerPool(std::size_t threads);
  ~WorkerPool();
  WorkerPool(WorkerPool&&) noexcept;
  WorkerPool& operator=(WorkerPool&&) noexcept;

  std::size_t threads() const;

  // Calls produce(i) once for every i in [0, count) on any of the pool's
  // threads, and consume(i) on the calling thread for i = 0, 1, ... in order,
  // each once produce(i) has returned; returns when all calls have returned.
  // produce runs for different i at the same time, so it must not share
  // mutable state between items; consume may touch anything the caller owns.
  // One batch at a time.
  void for_each_in_order(std::size_t count, const std::function<void(std::size_t)>& produce,
                         const std::function<void(std::size_t)>& consume);

 private:
  struct Shared;
  std::unique_ptr<Shared> shared_;
};

// All cores of the machine (at least 1).
std::size_t all_cores();
