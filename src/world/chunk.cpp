/*
 * Reads one tile by flat index: with w 16, x 16 and y 0 give row 1's first tile.
 */
#include "world/chunk.h"

#include "base/fail.h"

Mineral tile_at(const std::vector<Mineral>& tiles, std::uint32_t w, std::uint32_t x, std::uint32_t y) {
  const std::uint32_t index = x + y * w;
  if (index >= tiles.size()) fail_index(index, tiles.size());
  return tiles[index];
}
