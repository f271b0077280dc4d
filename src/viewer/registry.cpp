/*
 * Converts between the registry's coordinate spaces, from pixels to chunk positions and from those
 * to world tiles, with out-of-range input saturated or refused rather than wrapped.
 */
#include "viewer/registry.h"

#include <cmath>
#include <limits>

std::int32_t chunk_coord(float pixel) {
  std::int32_t whole;
  if (std::isnan(pixel)) {
    whole = 0;
  } else if (pixel >= 2147483648.0f) {
    // Saturates before the cast, which is undefined out of range. The bound is 2^31 because float
    // cannot hold 2^31 - 1.
    whole = std::numeric_limits<std::int32_t>::max();
  } else if (pixel <= -2147483648.0f) {
    whole = std::numeric_limits<std::int32_t>::min();
  } else {
    whole = static_cast<std::int32_t>(pixel);  // in range: truncates toward zero
  }
  return whole / pixels_per_chunk;  // C++ integer division rounds toward zero
}

ChunkPos chunk_at(float pixel_x, float pixel_y) { return ChunkPos{chunk_coord(pixel_x), chunk_coord(pixel_y)}; }

std::optional<WorldTile> chunk_origin(std::uint32_t origin_x, std::uint32_t origin_y, ChunkPos pos) {
  // 16 * pos wraps in 32 bits for positions beyond +-2^27; compute it wide.
  const std::int64_t wx = std::int64_t{origin_x} + std::int64_t{chunk_tiles} * pos.x;
  const std::int64_t wy = std::int64_t{origin_y} + std::int64_t{chunk_tiles} * pos.y;
  constexpr std::int64_t world_max = std::numeric_limits<std::uint32_t>::max();
  // Only the chunk's first tile is tested: origin 0 with position -1 gives -16, hence nothing.
  if (wx < 0 || wx > world_max || wy < 0 || wy > world_max) return std::nullopt;
  return WorldTile{static_cast<std::uint32_t>(wx), static_cast<std::uint32_t>(wy)};
}
