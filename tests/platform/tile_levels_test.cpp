#include "platform/tile_levels.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

namespace {

using platform::tile_level;
using platform::tile_levels;
using Rgba = std::array<int, 4>;

// 4 x 4 pictures, two across with one column of spacing between them:
//   0: the left half opaque red, the right half opaque blue,
//   1: the top half transparent white, the bottom half opaque green.
// The spacing column is opaque magenta and must never show.
engine::Image two_pictures() {
  engine::Image atlas{9, 4, std::vector<std::uint8_t>(9 * 4 * 4)};
  for (std::uint32_t y = 0; y < 4; ++y) {
    for (std::uint32_t x = 0; x < 9; ++x) {
      Rgba c{255, 0, 255, 255};
      if (x < 4) c = x < 2 ? Rgba{255, 0, 0, 255} : Rgba{0, 0, 255, 255};
      if (x > 4) c = y < 2 ? Rgba{255, 255, 255, 0} : Rgba{0, 255, 0, 255};
      for (int k = 0; k < 4; ++k) atlas.rgba[(y * 9 + x) * 4 + k] = static_cast<std::uint8_t>(c[k]);
    }
  }
  return atlas;
}

Rgba at(const std::vector<std::uint8_t>& pixels, std::size_t index) {
  return {pixels[index * 4], pixels[index * 4 + 1], pixels[index * 4 + 2], pixels[index * 4 + 3]};
}

TEST(TileLevels, EachHalvingAveragesBlocksOfOnePictureWeightingColourByAlpha) {
  const platform::TileLevels levels = tile_levels(two_pictures(), {4.0f, 4.0f}, {1.0f, 0.0f});
  ASSERT_EQ(levels.pictures, 2u);
  ASSERT_EQ(levels.halvings.size(), 2u);  // 2 x 2, then 1 x 1
  ASSERT_EQ(levels.halvings[0].size(), 2u * 2 * 2 * 4);
  ASSERT_EQ(levels.halvings[1].size(), 2u * 1 * 1 * 4);
  const struct {
    std::size_t halving, index;
    Rgba expected;
  } cases[] = {
      {0, 0, {255, 0, 0, 255}},  // picture 0, top left
      {0, 1, {0, 0, 255, 255}},  // top right
      {0, 2, {255, 0, 0, 255}},  // bottom left
      {0, 4, {0, 0, 0, 0}},      // picture 1, top left: nothing visible
      {0, 6, {0, 255, 0, 255}},  // bottom left
      // Red and blue half and half: 127.5 rounds up.
      {1, 0, {128, 0, 128, 255}},
      // The transparent white adds nothing to the colour, half to the alpha.
      {1, 1, {0, 255, 0, 128}},
  };
  for (const auto& c : cases) EXPECT_EQ(at(levels.halvings[c.halving], c.index), c.expected) << c.halving << "/" << c.index;
}

TEST(TileLevels, PicturesThatCannotBeHalvedWholeHaveNoHalvings) {
  const engine::Image atlas = two_pictures();
  const struct {
    engine::Vec2 tile, spacing;
    std::size_t halvings;
  } cases[] = {
      {{4.0f, 4.0f}, {0.0f, 0.0f}, 2},
      {{4.0f, 2.0f}, {0.0f, 0.0f}, 1},  // 2 x 1, then the height is odd
      {{3.0f, 4.0f}, {0.0f, 0.0f}, 0},
      {{3.5f, 4.0f}, {0.0f, 0.0f}, 0},
      {{4.0f, 4.0f}, {0.5f, 0.0f}, 0},
      {{0.0f, 4.0f}, {0.0f, 0.0f}, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tile_levels(atlas, c.tile, c.spacing).halvings.size(), c.halvings) << c.tile.x << " x " << c.tile.y;
  }
}

// The halving nearest one screen pixel, with the far view's boundaries at
// the square roots of two between powers of two.
TEST(TileLevels, TheLevelIsTheHalvingNearestOneScreenPixel) {
  const struct {
    float picture_pixels;
    std::uint32_t halvings, expected;
  } cases[] = {
      {0.25f, 4, 0}, {1.0f, 4, 0},  {1.41f, 4, 0}, {1.42f, 4, 1},  {2.0f, 4, 1},
      {2.82f, 4, 1}, {2.84f, 4, 2}, {9.1f, 4, 3},  {16.0f, 4, 4},  {64.0f, 4, 4},
      {9.1f, 2, 2},  {9.1f, 0, 0},  {std::numeric_limits<float>::quiet_NaN(), 4, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(tile_level(c.picture_pixels, c.halvings), c.expected) << c.picture_pixels;
}

}  // namespace
