#pragma once
// The contract of every chunk tile source (caves, points of interest, builds,
// user builds): one owned row-major tile array read through at_rel.
#include <cstdint>
#include <memory>
#include <vector>

#include "world/mineral.h"

inline constexpr std::uint32_t chunk_tiles = 16;  // a chunk is 16 x 16 tiles

// A tile of the unsigned 32-bit world; a chunk is named by its origin, the
// world tile of its bottom-left corner.
struct WorldTile {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  friend bool operator==(WorldTile, WorldTile) = default;
};

class Chunk {
 public:
  virtual ~Chunk() = default;
  // The mineral at chunk-relative column x and row y (row 0 at the bottom).
  // Only the flat index x + y * w is checked, against the tile count.
  virtual Mineral at_rel(std::uint32_t x, std::uint32_t y) const = 0;
};

using ChunkSource = std::unique_ptr<Chunk>;

// The one bounds check shared by every source: index x + y * w (wrapping u32)
// against the length of the tile array.
Mineral tile_at(const std::vector<Mineral>& tiles, std::uint32_t w, std::uint32_t x, std::uint32_t y);
