#include "builds/tint.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>

namespace {

using Rgb = std::array<int, 3>;

Rgb bytes(const engine::Color& c) {
  return {static_cast<int>(std::lround(c.r * 255.0f)), static_cast<int>(std::lround(c.g * 255.0f)),
          static_cast<int>(std::lround(c.b * 255.0f))};
}

// Worked out by hand from the hue-saturation-lightness model: chroma
// C = (1 - |2L - 1|) S, the hue's sector h / 60 puts C, X = C (1 - |h/60 mod 2 - 1|)
// and 0 on red, green and blue, and m = L - C / 2 is added to all three.
// Open tiles: C = 1, m = 0, so the bytes are 255, 255 X and 0. Solid tiles:
// C = 0.48, m = 0.16, so the bytes are 163, 40.8 + 122.4 X and 41, rounded.
struct HueCase {
  std::uint32_t world;  // origin.x for the open tint, origin.y for the solid one
  int hue;              // what the world coordinate's band gives, for the reader
  Rgb open;
  Rgb solid;
};

constexpr std::uint32_t band = 4096;

const HueCase hue_cases[] = {
    {0, 0, {255, 0, 0}, {163, 41, 41}},
    {band - 1, 0, {255, 0, 0}, {163, 41, 41}},  // the last tile of the first band
    {band, 1, {255, 4, 0}, {163, 43, 41}},      // X = 1/60
    {40 * band, 40, {255, 170, 0}, {163, 122, 41}},
    {100 * band, 100, {85, 255, 0}, {82, 163, 41}},
    {120 * band, 120, {0, 255, 0}, {41, 163, 41}},
    {140 * band, 140, {0, 255, 85}, {41, 163, 82}},
    {160 * band + band - 1, 160, {0, 255, 170}, {41, 163, 122}},
    {200 * band, 200, {0, 170, 255}, {41, 122, 163}},
    {260 * band, 260, {85, 0, 255}, {82, 41, 163}},
    {300 * band, 300, {255, 0, 255}, {163, 41, 163}},
    {359 * band, 359, {255, 0, 4}, {163, 41, 43}},
    {360 * band - 1, 359, {255, 0, 4}, {163, 41, 43}},
    {360 * band, 0, {255, 0, 0}, {163, 41, 41}},  // after 359 comes 0
    {0x40000000u, 64, {238, 255, 0}, {155, 163, 41}},
    {0x80d00000u, 216, {0, 102, 255}, {41, 90, 163}},
    {0xffffffffu, 255, {64, 0, 255}, {71, 41, 163}},  // 1048575 mod 360
};

TEST(Tints, EightBitColoursOfTheHueBandsFromTheColourModel) {
  for (const HueCase& c : hue_cases) {
    SCOPED_TRACE("world coordinate " + std::to_string(c.world) + ", hue " + std::to_string(c.hue));
    EXPECT_EQ(tint_hue(c.world), static_cast<std::uint32_t>(c.hue));
    const engine::Color open = open_tint(WorldTile{c.world, 0x12345678u});
    const engine::Color solid = solid_tint(WorldTile{0x12345678u, c.world});
    EXPECT_EQ(bytes(open), c.open);
    EXPECT_EQ(bytes(solid), c.solid);
    EXPECT_EQ(open.a, 1.0f);
    EXPECT_EQ(solid.a, 1.0f);
  }
}

}  // namespace
