/*
 * Runs worker threads that share one state behind a mutex. The first thread to arrive loads the
 * atlas and the builds index while the others wait; after that each pass of the loop rereads
 * changed builds if there are some, or claims the next wanted tile, makes it with the lock
 * released and files the result. The frame's calls hold the lock only to swap or read this state,
 * so none of them waits for a tile.
 */
#include "viewer/far_tiles.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <unordered_set>
#include <utility>
#include <variant>

#include "maps/map_render.h"

#ifdef __linux__
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace {

// Tiles may wait; the frame may not. Linux gives each thread its own niceness.
void yield_to_the_frame() {
#ifdef __linux__
  setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 10);
#endif
}

}  // namespace

struct FarTileMaker::Shared {
  std::filesystem::path assets;
  std::mutex mutex;
  std::condition_variable wake;
  bool stopping = false;

  enum class Setup { Waiting, Running, Ready, Unusable } setup = Setup::Waiting;
  std::unique_ptr<MapTiler> tiler;
  // Not changed in place: a reread swaps in another index, so a thread can go on using the one it
  // copied.
  std::shared_ptr<const BuildIndex> builds;
  std::uint64_t generation = 0;
  engine::BuildsChanges changed;  // reported and not yet read again
  bool rereading = false;

  std::vector<MapTileAddress> wanted;
  std::size_t next = 0;                    // the first entry of `wanted` not yet looked at
  std::unordered_set<std::uint64_t> busy;  // being made
  std::unordered_set<std::uint64_t> finished_keys;
  std::vector<FinishedTile> finished;

  // Reads the atlas and the folder once, on the first thread that gets here.
  void set_up(std::unique_lock<std::mutex>& lock) {
    setup = Setup::Running;
    lock.unlock();
    Outcome<engine::Image> atlas = load_atlas(assets);
    std::unique_ptr<MapTiler> made;
    std::shared_ptr<const BuildIndex> index;
    if (auto* image = std::get_if<engine::Image>(&atlas)) {
      made = std::make_unique<MapTiler>(std::move(*image));
      index = BuildIndex::read(assets);
    }
    lock.lock();
    tiler = std::move(made);
    builds = std::move(index);
    setup = tiler ? Setup::Ready : Setup::Unusable;
    wake.notify_all();
  }

  // Reads the changed files again; called with the lock held. Changes told
  // meanwhile wait for the next thread.
  void reread(std::unique_lock<std::mutex>& lock) {
    // Only one reread runs at a time; two starting from the same index would each miss the other's
    // files.
    rereading = true;
    engine::BuildsChanges taken = std::move(changed);
    // Emptied before the lock goes, so changes reported during the read gather here for another
    // pass.
    changed = {};
    const std::shared_ptr<const BuildIndex> current = builds;
    lock.unlock();
    std::shared_ptr<const BuildIndex> fresh = current->reread(taken);
    lock.lock();
    builds = std::move(fresh);
    ++generation;
    rereading = false;
  }

  // Needs the lock held. Skips a tile that is being made or not yet collected and moves `next`
  // past it, so it comes up again only with a new list.
  bool claim(MapTileAddress& address) {
    while (next < wanted.size()) {
      const MapTileAddress a = wanted[next++];
      const std::uint64_t key = map_tile_key(a);
      if (busy.contains(key) || finished_keys.contains(key)) continue;
      busy.insert(key);
      address = a;
      return true;
    }
    return false;
  }

  void run() {
    yield_to_the_frame();
    std::unique_lock lock(mutex);
    while (!stopping) {
      if (setup == Setup::Waiting) {
        set_up(lock);
        continue;
      }
      if (setup != Setup::Ready) {
        wake.wait(lock, [&] { return stopping || (setup != Setup::Running && setup != Setup::Waiting); });
        if (setup == Setup::Unusable) return;
        continue;
      }
      if (!changed.empty() && !rereading) {
        reread(lock);
        continue;
      }
      MapTileAddress address;
      if (!claim(address)) {
        // No predicate is needed: the loop checks everything again, and the lock is held from the
        // failed claim to the wait, so no wake is missed.
        wake.wait(lock);
        continue;
      }
      const std::shared_ptr<const BuildIndex> index = builds;
      lock.unlock();
      // Runs without the lock, so several threads can be inside make at once.
      FinishedTile tile{address, tiler->make(address, *index), 0};
      const MapTileArea area = map_tile_area(address);
      // Taken from the index the tile was made with, since `builds` may have moved on; the far
      // view compares this stamp to spot an outdated tile.
      tile.builds_stamp = index->stamp(area.left, area.bottom, area.side, area.side);
      lock.lock();
      const std::uint64_t key = map_tile_key(address);
      busy.erase(key);
      finished_keys.insert(key);
      finished.push_back(std::move(tile));
    }
  }
};

FarTileMaker::FarTileMaker(std::filesystem::path assets, std::size_t threads) : shared_(std::make_unique<Shared>()) {
  shared_->assets = std::move(assets);
  for (std::size_t i = 0; i < std::max<std::size_t>(threads, 1); ++i) {
    // A raw pointer is enough because the destructor joins the threads before shared_ goes.
    threads_.emplace_back([s = shared_.get()] { s->run(); });
  }
}

FarTileMaker::~FarTileMaker() {
  {
    std::lock_guard lock(shared_->mutex);
    // Set under the lock, or a thread between its check and its wait could miss the wake and block
    // the join.
    shared_->stopping = true;
  }
  shared_->wake.notify_all();
  for (std::thread& t : threads_) t.join();
}

void FarTileMaker::want(std::vector<MapTileAddress> tiles) {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->wanted = std::move(tiles);
    shared_->next = 0;
  }
  shared_->wake.notify_all();
}

void FarTileMaker::builds_changed(const engine::BuildsChanges& changes) {
  if (changes.empty()) return;
  {
    std::lock_guard lock(shared_->mutex);
    shared_->changed.add(changes);
  }
  shared_->wake.notify_all();
}

void FarTileMaker::take_finished(std::vector<FinishedTile>& out) {
  std::lock_guard lock(shared_->mutex);
  for (FinishedTile& tile : shared_->finished) out.push_back(std::move(tile));
  shared_->finished.clear();
  // Lets a collected tile be asked for again, as when its builds have changed.
  shared_->finished_keys.clear();
}

bool FarTileMaker::unusable() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->setup == Shared::Setup::Unusable;
}

std::shared_ptr<const BuildIndex> FarTileMaker::builds() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->builds;
}

std::uint64_t FarTileMaker::builds_generation() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->generation;
}
