/*
 * Lists the build files on disk, decodes each into an entry of a map sorted by chunk origin, and
 * answers lookups and region stamps from that map alone. Both ways of making an index fill it
 * through read_entry while it is still private to the call, then hand it out as const. A refused
 * file keeps an entry without a build, so lookups give null for it while stamps still count it.
 */
#include "maps/build_index.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "base/bit_mix.h"
#include "builds/placement.h"
#include "builds/user_build_file.h"

namespace {

// The files of "builds/" that the viewer would ask for, by their origin.
std::vector<WorldTile> listed_origins(const std::filesystem::path& assets) {
  namespace fs = std::filesystem;
  std::vector<WorldTile> origins;
  std::error_code ec;
  for (fs::directory_iterator column(assets / "builds", ec), end; !ec && column != end; column.increment(ec)) {
    const std::string folder = column->path().filename().string();
    if (!hex8_value(folder)) continue;
    // A separate error code per column: a folder that cannot be listed ends only its own loop, and
    // the outer walk goes on.
    std::error_code inner;
    for (fs::directory_iterator file(column->path(), inner); !inner && file != end; file.increment(inner)) {
      if (const auto origin = user_build_origin(folder, file->path().filename().string())) origins.push_back(*origin);
    }
  }
  return origins;
}

std::uint64_t hash_tiles(const Chunk& chunk) {
  std::uint64_t h = 0x243f6a8885a308d3ULL;
  for (std::uint32_t y = 0; y < chunk_tiles; ++y) {
    for (std::uint32_t x = 0; x < chunk_tiles; ++x) h = mix_bits(h ^ static_cast<std::uint64_t>(chunk.at_rel(x, y)));
  }
  // Forces the lowest bit on, so a placed build never hashes to 0, the value that marks an entry
  // without one.
  return h | 1;
}

}  // namespace

void BuildIndex::read_entry(WorldTile origin) {
  namespace fs = std::filesystem;
  const fs::path path = assets_ / user_build_path(origin);
  UserBuildFile read = read_user_build_file(assets_, origin);
  if (read.missing) {
    // Matters on a reread, where the entry copied from the previous index would otherwise outlive
    // its deleted file.
    entries_.erase(key(origin));
    return;
  }
  Entry entry;
  std::error_code stat;
  entry.size = fs::is_regular_file(path, stat) ? fs::file_size(path, stat) : 0;
  entry.modified = static_cast<std::int64_t>(fs::last_write_time(path, stat).time_since_epoch().count());
  if (read.build) {
    // Hashed before the move on the next line empties read.build.
    entry.tiles = hash_tiles(*read.build);
    entry.build = std::move(read.build);
  } else {
    entry.complaint = describe(user_build_path(origin), read.error);
  }
  entries_.insert_or_assign(key(origin), std::move(entry));
}

std::shared_ptr<const BuildIndex> BuildIndex::read(const std::filesystem::path& assets) {
  auto index = std::make_shared<BuildIndex>();
  index->assets_ = assets;
  for (const WorldTile origin : listed_origins(assets)) index->read_entry(origin);
  return index;
}

std::shared_ptr<const BuildIndex> BuildIndex::reread(const engine::BuildsChanges& changes) const {
  if (changes.everything) return read(assets_);
  if (changes.keys.empty()) return std::static_pointer_cast<const BuildIndex>(shared_from_this());
  auto index = std::make_shared<BuildIndex>();
  index->assets_ = assets_;
  // Copies the map but shares the decoded builds through their pointers; the old index stays as it
  // was for its other holders.
  index->entries_ = entries_;
  for (const std::uint64_t changed : changes.keys) index->read_entry(user_build_key_origin(changed));
  return index;
}

const Chunk* BuildIndex::user_build(WorldTile origin) const {
  const auto found = entries_.find(key(origin));
  return found == entries_.end() ? nullptr : found->second.build.get();
}

std::uint64_t BuildIndex::stamp(std::uint64_t left, std::uint64_t bottom, std::uint64_t width,
                                std::uint64_t height) const {
  std::uint64_t stamp = 0;
  // Keys hold x in the high 32 bits and y in the low. A left of 2^32 would shift to 0 and start
  // the scan at column 0. With left 32 and width 16, the scan starts at key 32 << 32 and stops at
  // the first x of 48 or more.
  const std::uint64_t first = left > UINT32_MAX ? UINT64_MAX : left << 32;
  for (auto it = entries_.lower_bound(first); it != entries_.end() && (it->first >> 32) < left + width; ++it) {
    const std::uint64_t y = it->first & UINT32_MAX;
    if (y < bottom || y >= bottom + height) continue;
    const Entry& e = it->second;
    // The tiles' hash tells apart two versions written within one tick of
    // the file clock; size and time, files refused for other reasons.
    stamp = mix_bits(stamp ^ mix_bits(it->first) ^ mix_bits(e.size + 0x9e3779b97f4a7c15ULL) ^
                     mix_bits(static_cast<std::uint64_t>(e.modified)) ^ mix_bits(e.tiles + 0x632be59bd9b4e019ULL));
    // Keeps 0 reserved for a region without files, even if the mixing happens to land on it.
    if (stamp == 0) stamp = 1;
  }
  return stamp;
}
