#pragma once
// The registries of the streamed world: which chunk positions streaming has
// handled since the last reset, what each chunk tilemap is, and which user
// builds have been asked for and not yet resolved.
//
// Three coordinate spaces meet here. Pixel space is the engine's 2D world
// (floats, y up); chunk positions are signed and 256 pixels apart; world
// tiles are unsigned and 16 pixels apart. Chunk (cx, cy) is drawn at pixel
// (256 cx, 256 cy) and shows the world from tile (origin_x + 16 cx,
// origin_y + 16 cy) on.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "builds/userbuild.h"
#include "engine/assets.h"
#include "world/chunk.h"
#include "world/chunk_kind.h"

inline constexpr std::int32_t pixels_per_chunk = 256;

struct ChunkPos {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(ChunkPos, ChunkPos) = default;
};

// Mixes both halves so that neighbouring positions spread over the buckets.
struct ChunkPosHash {
  std::size_t operator()(ChunkPos p) const noexcept {
    std::uint64_t v = (std::uint64_t{static_cast<std::uint32_t>(p.x)} << 32) | static_cast<std::uint32_t>(p.y);
    v ^= v >> 33;
    v *= 0xff51afd7ed558ccdULL;
    v ^= v >> 33;
    return static_cast<std::size_t>(v);
  }
};

// One pixel coordinate to its chunk coordinate: truncation toward zero to a
// signed 32-bit integer (saturating, NaN to 0), then division by 256 rounding
// toward zero. Every pixel strictly between -256 and 256 lands in chunk 0.
std::int32_t chunk_coord(float pixel);
ChunkPos chunk_at(float pixel_x, float pixel_y);

// The world tile origin of a chunk position for a camera anchored at
// (origin_x, origin_y), or nothing when it lies outside the unsigned 32-bit
// world. Worked in 64-bit signed arithmetic, so nothing wraps.
std::optional<WorldTile> chunk_origin(std::uint32_t origin_x, std::uint32_t origin_y, ChunkPos pos);

// Every chunk position handled since the last reset: a chunk was spawned
// there, or the position lies outside the world and stays empty.
struct ChunkManager {
  std::unordered_set<ChunkPos, ChunkPosHash> chunks;
};

// Carried by every chunk tilemap entity.
struct ChunkComponent {
  ChunkPos pos;
  WorldTile origin;  // fixed when the chunk was generated; names it in the world
  ChunkKind kind = ChunkKind::Mixed;
};

// A user build file that was requested for a chunk and not yet resolved.
// Holding the handle keeps the request (and the loaded value) alive.
struct UserBuildManagerEntry {
  engine::Handle<UserBuildData> handle;
  ChunkPos pos;  // always the entry's key
  WorldTile origin;
};

struct UserBuildManager {
  std::unordered_map<ChunkPos, UserBuildManagerEntry, ChunkPosHash> entries;
};
