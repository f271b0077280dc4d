/*
 * Averages the pictures of an atlas down by 2, 4, 8 and so on, and picks the size that suits a
 * zoom. tile_levels() builds the smaller pictures on the CPU. tile_level() answers 0 for the full
 * picture and k for halvings[k - 1], so its result is one above the index.
 */
#include "platform/tile_levels.h"

#include <cmath>
#include <cstddef>

#include "platform/view.h"

namespace platform {

namespace {

// NaN fails the first comparison. The upper bound keeps the casts and the sums of size and spacing
// exact.
bool whole(float v) { return v >= 0.0f && v == std::floor(v) && v < 65536.0f; }

}  // namespace

TileLevels tile_levels(const engine::Image& atlas, engine::Vec2 tile, engine::Vec2 spacing) {
  TileLevels levels;
  if (!whole(tile.x) || !whole(tile.y) || !whole(spacing.x) || !whole(spacing.y) || tile.x == 0.0f ||
      tile.y == 0.0f || atlas.rgba.size() != std::size_t{atlas.width} * atlas.height * 4) {
    return levels;
  }
  const std::uint32_t columns = atlas_columns(atlas.width, tile.x, spacing.x);
  levels.pictures = columns * atlas_rows(atlas.height, tile.y, spacing.y);
  levels.width = static_cast<std::uint32_t>(tile.x);
  levels.height = static_cast<std::uint32_t>(tile.y);
  const auto step_x = static_cast<std::uint32_t>(tile.x + spacing.x);
  const auto step_y = static_cast<std::uint32_t>(tile.y + spacing.y);
  // Pictures of 16 x 24 give 8 x 12, 4 x 6 and 2 x 3, then stop because 24 does not divide by 16.
  // A block larger than a side leaves a remainder too, so the loop ends.
  for (std::uint32_t block = 2; levels.width % block == 0 && levels.height % block == 0; block *= 2) {
    const std::uint32_t w = levels.width / block, h = levels.height / block;
    std::vector<std::uint8_t>& out = levels.halvings.emplace_back(std::size_t{levels.pictures} * w * h * 4);
    std::uint8_t* o = out.data();
    for (std::uint32_t picture = 0; picture < levels.pictures; ++picture) {
      const std::size_t left = std::size_t{picture % columns} * step_x;
      const std::size_t top = std::size_t{picture / columns} * step_y;
      for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x, o += 4) {
          // Each from the full picture, so rounding happens once.
          std::uint64_t weighted[3] = {};
          std::uint64_t alpha = 0;
          for (std::uint32_t by = 0; by < block; ++by) {
            const std::uint8_t* texel = atlas.rgba.data() + ((top + y * block + by) * atlas.width + left + x * block) * 4;
            for (std::uint32_t bx = 0; bx < block; ++bx, texel += 4) {
              for (int c = 0; c < 3; ++c) weighted[c] += std::uint64_t{texel[c]} * texel[3];
              alpha += texel[3];
            }
          }
          const std::uint64_t n = std::uint64_t{block} * block;
          // Adding half the divisor rounds to nearest. One opaque texel of red 200 among three
          // clear ones keeps red 200 and gets alpha (255 + 2) / 4 = 64.
          for (int c = 0; c < 3; ++c) o[c] = alpha == 0 ? 0 : static_cast<std::uint8_t>((weighted[c] + alpha / 2) / alpha);
          o[3] = static_cast<std::uint8_t>((alpha + n / 2) / n);
        }
      }
    }
  }
  return levels;
}

std::uint32_t tile_level(float picture_pixels_per_screen_pixel, std::uint32_t halvings) {
  if (!(picture_pixels_per_screen_pixel > 1.0f)) return 0;
  // Halfway between two levels goes to the finer one, as in the far view.
  const double level = std::ceil(std::log2(double(picture_pixels_per_screen_pixel)) - 0.5);
  // A ratio of 3 gives ceil(1.58 - 0.5) = 2, one of 2.5 gives ceil(1.32 - 0.5) = 1. Comparing
  // before the cast also sends an infinite ratio to the smallest pictures.
  return level >= double(halvings) ? halvings : static_cast<std::uint32_t>(level);
}

}  // namespace platform
