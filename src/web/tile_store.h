#pragma once
// Map tiles as PNG bytes for many threads at once: each tile is made once
// however many requests ask for it at the same moment, kept in memory up to
// a budget in bytes (the least recently used go first), and named by a
// strong ETag that changes when the user build files under the tile change.
// The user builds folder is listed again at most once a second, so an edited
// drawing shows up on the next request without a restart.
//
//   TileStore store(std::move(atlas), assets, {.cache_bytes = 128 << 20});
//   const std::string etag = store.etag(address);   // cheap: no tile is made
//   std::shared_ptr<const std::string> png = store.png(address);
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <future>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include "base/worker_pool.h"
#include "engine/render.h"
#include "maps/build_index.h"
#include "maps/map_tile.h"

struct TileStoreOptions {
  std::size_t cache_bytes = std::size_t{128} << 20;
  // How long a listing of the user builds folder is trusted.
  std::chrono::milliseconds recheck_builds{1000};
  // Threads that share the making of a tile of many chunks (0: all cores).
  unsigned threads = 0;
};

struct TileStoreStats {
  std::uint64_t made = 0;    // tiles made and encoded
  std::uint64_t hits = 0;    // answered from memory
  std::uint64_t joined = 0;  // waited for the same tile being made for another request
  std::size_t cached_bytes = 0;
  std::size_t cached_tiles = 0;
};

class TileStore {
 public:
  TileStore(engine::Image atlas, std::filesystem::path assets, TileStoreOptions options = {});
  TileStore(const TileStore&) = delete;
  TileStore& operator=(const TileStore&) = delete;

  // The address must have no map_tile_problem.
  std::string etag(MapTileAddress address);
  std::shared_ptr<const std::string> png(MapTileAddress address);
  // The bytes when they are in memory and current, else null: never makes a
  // tile nor waits for one, so a thread that must not block can ask.
  std::shared_ptr<const std::string> cached(MapTileAddress address);

  // The index of the user builds folder as of now (read again when stale).
  std::shared_ptr<const BuildIndex> builds();
  TileStoreStats stats() const;

 private:
  using Png = std::shared_ptr<const std::string>;
  struct Cached {
    std::uint64_t key;
    std::uint64_t version;  // the build stamp the bytes were made with
    Png png;
  };

  std::uint64_t version(MapTileAddress address, const BuildIndex& builds) const;
  Png make(MapTileAddress address, const BuildIndex& builds);
  void keep(std::uint64_t key, std::uint64_t version, const Png& png);

  const std::uint64_t atlas_hash_;  // read before the tiler takes the atlas
  const MapTiler tiler_;
  const std::filesystem::path assets_;
  const TileStoreOptions options_;

  std::mutex builds_mutex_;
  std::shared_ptr<const BuildIndex> builds_;
  std::chrono::steady_clock::time_point builds_checked_;

  // A tile of many chunks takes all the pool's threads; while the pool is
  // busy, other requests make their tiles on their own thread.
  std::mutex pool_mutex_;
  WorkerPool pool_;

  mutable std::mutex cache_mutex_;
  std::list<Cached> recent_;  // most recently used first
  std::unordered_map<std::uint64_t, std::list<Cached>::iterator> by_key_;
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::shared_future<Png>> in_flight_;  // by key and version
  std::size_t cached_bytes_ = 0;
  TileStoreStats counts_;
};
