/*
 * Fills the whole tile table in the constructor, consulting inner just for the rows under the
 * floor, so later lookups read the stored tiles alone.
 */
#include "world/poi.h"

#include "base/fail.h"

namespace {
constexpr std::uint32_t floor_row = 5;
}

Poi::Poi(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h, ChunkSource inner)
    : x_(x), y_(y), w_(w), h_(h) {
  if (!inner) fail("a point of interest needs an inner chunk");
  tiles_.reserve(std::size_t{w} * h);
  for (std::uint32_t j = 0; j < h; ++j) {
    for (std::uint32_t i = 0; i < w; ++i) {
      Mineral t = minerals::empty;
      if (j == floor_row) {
        t = minerals::bplat;
      } else if (j < floor_row) {
        // Open cave tiles take the floor's bplat, so the foundation has no gaps.
        t = solid(inner->at_rel(i, j)) ? minerals::bwall : minerals::bplat;
      }
      tiles_.push_back(t);
    }
  }
}

Mineral Poi::at_rel(std::uint32_t x, std::uint32_t y) const { return tile_at(tiles_, w_, x, y); }
