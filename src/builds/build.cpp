/*
 * Fills a Build with the pattern of its kind when it is made, and hashes a world origin into a
 * 32-bit roll that depends on no other state.
 */
#include "builds/build.h"

namespace {

Mineral pattern(ChunkKind kind, std::uint32_t x, std::uint32_t y) {
  switch (kind) {
    case ChunkKind::Poi: return (y < 4 || (x >= 6 && x <= 9)) ? minerals::bwall : minerals::empty;
    case ChunkKind::Open: return ((x == 7 || x == 8) && (y == 7 || y == 8)) ? minerals::bplat : minerals::empty;
    default: return minerals::empty;
  }
}

}  // namespace

Build::Build(std::int32_t x, std::int32_t y, std::uint32_t w, std::uint32_t h, ChunkKind kind)
    : x_(x), y_(y), w_(w), h_(h), kind_(kind) {
  tiles_.reserve(std::size_t{w} * h);
  // x runs fastest, so tile (i, j) lands at index j * w + i.
  for (std::uint32_t j = 0; j < h; ++j) {
    for (std::uint32_t i = 0; i < w; ++i) tiles_.push_back(pattern(kind, i, j));
  }
}

Mineral Build::at_rel(std::uint32_t x, std::uint32_t y) const { return tile_at(tiles_, w_, x, y); }

std::uint32_t site_roll(std::uint32_t origin_x, std::uint32_t origin_y) {
  const std::uint64_t seed = (std::uint64_t{origin_y} << 30) + origin_x;
  const std::uint64_t s = seed + 0xA0761D6478BD642Full;
  // The full 128-bit product is kept because its two halves are folded together below; a 64-bit
  // product would lose the upper one.
  const unsigned __int128 t = static_cast<unsigned __int128>(s) * (s ^ 0xE7037ED1A0B428DBull);
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(t) ^ static_cast<std::uint64_t>(t >> 64));
}
