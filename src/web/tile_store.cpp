/*
 * Turns a tile address into PNG bytes through a cache whose entries count only while their
 * version, the stamp of the user builds under the tile, is current. A request looks in the cache,
 * then among the tiles being made, and makes the tile on its own thread when both fail. No method
 * holds two of the three mutexes at once, so they need no locking order.
 */
#include "web/tile_store.h"

#include <utility>

#include "base/bit_mix.h"
#include "web/tile_png.h"

namespace {

// Changes whenever the same address and inputs would give other pixels or
// other bytes, so that ETags handed out by an older build are not trusted.
constexpr std::uint64_t tile_format = 1;
// What the cache spends on a tile besides its bytes.
constexpr std::size_t entry_overhead = 160;

std::uint64_t hash_bytes(const std::vector<std::uint8_t>& bytes) {
  std::uint64_t h = 0xcbf29ce484222325ULL;  // FNV-1a
  for (const std::uint8_t b : bytes) h = (h ^ b) * 0x100000001b3ULL;
  return h;
}

std::string hex16(std::uint64_t v) {
  constexpr char digits[] = "0123456789abcdef";
  std::string s(16, '0');
  for (int i = 15; i >= 0; --i, v >>= 4) s[static_cast<std::size_t>(i)] = digits[v & 15];
  return s;
}

}  // namespace

// The width enters in the high 32 bits and the height in the low, so a 2 x 8 and a 4 x 4 atlas of
// the same bytes are hashed from different values.
TileStore::TileStore(engine::Image atlas, std::filesystem::path assets, TileStoreOptions options)
    : atlas_hash_(mix_bits(hash_bytes(atlas.rgba) ^ std::uint64_t{atlas.width} << 32 ^ atlas.height)),
      tiler_(std::move(atlas)),
      assets_(std::move(assets)),
      options_(options),
      builds_(BuildIndex::read(assets_)),
      builds_checked_(std::chrono::steady_clock::now()),
      pool_(options.threads == 0 ? all_cores() : options.threads) {}

std::shared_ptr<const BuildIndex> TileStore::builds() {
  std::lock_guard lock(builds_mutex_);
  const auto now = std::chrono::steady_clock::now();
  if (now - builds_checked_ >= options_.recheck_builds) {
    // Set before the folder is looked at, so the interval starts here whether or not a change is
    // found.
    builds_checked_ = now;
    if (!builds_->is_current()) builds_ = BuildIndex::read(assets_);
  }
  return builds_;
}

std::uint64_t TileStore::version(MapTileAddress address, const BuildIndex& builds) const {
  const MapTileArea area = map_tile_area(address);
  return builds.stamp(area.left, area.bottom, area.side, area.side);
}

std::string TileStore::etag(MapTileAddress address) {
  const std::uint64_t v = version(address, *builds());
  return "\"" + std::to_string(address.z) + "-" + std::to_string(address.x) + "-" + std::to_string(address.y) + "-" +
         hex16(mix_bits(mix_bits(v) ^ atlas_hash_ ^ tile_format)) + "\"";
}

TileStore::Png TileStore::png(MapTileAddress address) {
  // Version and pixels both come from this one index, so an index replaced meanwhile cannot leave
  // bytes filed under the wrong version.
  const std::shared_ptr<const BuildIndex> index = builds();
  const std::uint64_t key = map_tile_key(address);
  const std::uint64_t v = version(address, *index);
  std::promise<Png> promise;
  {
    // Held from the lookup to the emplace below, so two requests cannot both become the maker of
    // one version.
    std::unique_lock lock(cache_mutex_);
    if (const auto found = by_key_.find(key); found != by_key_.end() && found->second->version == v) {
      recent_.splice(recent_.begin(), recent_, found->second);
      ++counts_.hits;
      return found->second->png;
    }
    if (const auto flying = in_flight_.find({key, v}); flying != in_flight_.end()) {
      ++counts_.joined;
      const std::shared_future<Png> wait = flying->second;
      // Waiting with the mutex held would stall every lookup until the tile is made; the copied
      // future stays valid after the maker erases its entry.
      lock.unlock();
      return wait.get();
    }
    in_flight_.emplace(std::pair{key, v}, promise.get_future().share());
  }
  Png made;
  try {
    made = make(address, *index);
  } catch (...) {
    // Requests that joined get the same exception; the entry then goes, so a later request tries
    // afresh.
    promise.set_exception(std::current_exception());
    std::lock_guard lock(cache_mutex_);
    in_flight_.erase({key, v});
    throw;
  }
  promise.set_value(made);
  // One lock covers both the erase and the keep, so no request can look between them and make the
  // tile again.
  std::lock_guard lock(cache_mutex_);
  in_flight_.erase({key, v});
  ++counts_.made;
  keep(key, v, made);
  return made;
}

TileStore::Png TileStore::cached(MapTileAddress address) {
  const std::shared_ptr<const BuildIndex> index = builds();
  const std::uint64_t key = map_tile_key(address);
  const std::uint64_t v = version(address, *index);
  std::lock_guard lock(cache_mutex_);
  const auto found = by_key_.find(key);
  if (found == by_key_.end() || found->second->version != v) return nullptr;
  recent_.splice(recent_.begin(), recent_, found->second);
  ++counts_.hits;
  return found->second->png;
}

TileStore::Png TileStore::make(MapTileAddress address, const BuildIndex& builds) {
  // A tile of a few chunks is quicker on its own thread than shared out.
  std::unique_lock pool_lock(pool_mutex_, std::defer_lock);
  if (address.z <= map_tile_exact_zoom) static_cast<void>(pool_lock.try_lock());
  const engine::Image image = tiler_.make(address, builds, pool_lock.owns_lock() ? &pool_ : nullptr);
  if (pool_lock.owns_lock()) pool_lock.unlock();
  return std::make_shared<const std::string>(encode_tile_png(image));
}

// Needs cache_mutex_ held. cached_bytes_ stays the sum of size plus entry_overhead over recent_.
void TileStore::keep(std::uint64_t key, std::uint64_t version, const Png& png) {
  if (const auto old = by_key_.find(key); old != by_key_.end()) {
    cached_bytes_ -= old->second->png->size() + entry_overhead;
    recent_.erase(old->second);
    by_key_.erase(old);
  }
  const std::size_t cost = png->size() + entry_overhead;
  // Also guarantees that the loop below stops by the time recent_ is empty. With a budget of 1000,
  // 900 in use and a 100-byte tile costing 260, dropping a last entry that cost 300 leaves 600,
  // and 860 fits.
  if (cost > options_.cache_bytes) return;
  while (cached_bytes_ + cost > options_.cache_bytes) {
    const Cached& last = recent_.back();
    cached_bytes_ -= last.png->size() + entry_overhead;
    by_key_.erase(last.key);
    recent_.pop_back();
  }
  recent_.push_front(Cached{key, version, png});
  by_key_[key] = recent_.begin();
  cached_bytes_ += cost;
}

TileStoreStats TileStore::stats() const {
  std::lock_guard lock(cache_mutex_);
  TileStoreStats s = counts_;
  s.cached_bytes = cached_bytes_;
  s.cached_tiles = recent_.size();
  return s;
}
