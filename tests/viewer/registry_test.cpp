/*
 * Pins down the arithmetic between camera pixels, chunk positions and world tiles that streaming
 * rests on. A pixel is turned into a chunk position, and that position plus the anchor gives the
 * chunk's first tile, or nothing outside the unsigned 32-bit world. The cases sit at the edges:
 * signs, saturation, NaN and overflow. The set of known positions is checked last.
 */
#include "viewer/registry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct CoordCase {
  float pixel;
  std::int32_t chunk;
};

// Division toward zero makes chunk 0 twice as wide as the others: -255.99 becomes -255, and -255 /
// 256 is 0. Likewise -2049 / 256 is -8, not -9.
TEST(ChunkCoord, TruncatesThenDividesTowardZero) {
  const CoordCase cases[] = {
      {0.0f, 0},   {200.0f, 0},   {-200.0f, 0},   {255.99f, 0},         {-255.99f, 0},
      {256.0f, 1}, {-256.0f, -1}, {511.9f, 1},    {-511.9f, -1},        {-300.0f, -1},
      {-0.0f, 0},  {2048.0f, 8},  {-2049.0f, -8}, {16777216.0f, 65536}, {-16777216.0f, -65536},
  };
  for (const CoordCase& c : cases) EXPECT_EQ(chunk_coord(c.pixel), c.chunk) << "pixel " << c.pixel;
}

TEST(ChunkCoord, SaturatesAndMapsNanToZero) {
  // Pixels are clamped to the 32-bit range before the division, so the limits are 8388607 and
  // -8388608.
  constexpr std::int32_t top = std::numeric_limits<std::int32_t>::max() / 256;
  constexpr std::int32_t bottom = std::numeric_limits<std::int32_t>::min() / 256;
  EXPECT_EQ(chunk_coord(std::nanf("")), 0);
  EXPECT_EQ(chunk_coord(3.0e9f), top);
  EXPECT_EQ(chunk_coord(2147483648.0f), top);
  EXPECT_EQ(chunk_coord(std::numeric_limits<float>::infinity()), top);
  EXPECT_EQ(chunk_coord(-3.0e9f), bottom);
  EXPECT_EQ(chunk_coord(-2147483648.0f), bottom);
  EXPECT_EQ(chunk_coord(-std::numeric_limits<float>::infinity()), bottom);
  // The largest float below 2^31 still converts exactly.
  EXPECT_EQ(chunk_coord(2147483520.0f), 2147483520 / 256);
}

TEST(ChunkOrigin, SixteenTilesPerChunkFromTheAnchor) {
  // Each step is 16 tiles: position (-8, -5) lies 128 tiles left of the anchor and 80 below it.
  EXPECT_EQ(chunk_origin(0x40000000, 0x80D00000, {0, 0}), (WorldTile{1073741824, 2161115136}));
  EXPECT_EQ(chunk_origin(0x40000000, 0x80D00000, {-8, -5}), (WorldTile{1073741696, 2161115056}));
  EXPECT_EQ(chunk_origin(0x40000000, 0x80D00000, {7, 4}), (WorldTile{1073741936, 2161115200}));
  EXPECT_EQ(chunk_origin(0x40000000, 0x80D00000, {-1, 0}), (WorldTile{1073741808, 2161115136}));
}

TEST(ChunkOrigin, PositionsOutsideTheUnsignedWorldHaveNone) {
  EXPECT_FALSE(chunk_origin(0, 0, {-1, 0}));
  EXPECT_FALSE(chunk_origin(0, 0, {0, -1}));
  EXPECT_EQ(chunk_origin(0, 0, {0, 0}), (WorldTile{0, 0}));
  EXPECT_EQ(chunk_origin(0xFFFFFFF0u, 0, {0, 0}), (WorldTile{0xFFFFFFF0u, 0}));
  EXPECT_FALSE(chunk_origin(0xFFFFFFF0u, 0, {1, 0}));
  // 65535 * 16 is 0xFFFF0, which ends on the last whole chunk. One step more reaches 2^32 and has
  // no origin.
  EXPECT_EQ(chunk_origin(0xFFF00000u, 0xFFF00000u, {65535, 65535}), (WorldTile{0xFFFFFFF0u, 0xFFFFFFF0u}));
  EXPECT_FALSE(chunk_origin(0xFFF00000u, 0, {65536, 0}));
  // Far positions whose 16 * pos does not fit in 32 bits must not wrap back into the world.
  EXPECT_FALSE(chunk_origin(0x40000000, 0, {std::numeric_limits<std::int32_t>::max(), 0}));
  // Cut to 32 bits, 16 times this minimum would be 0 and give the anchor itself.
  EXPECT_FALSE(chunk_origin(0x40000000, 0, {std::numeric_limits<std::int32_t>::min(), 0}));
}

TEST(ChunkManager, IsASetOfPositions) {
  ChunkManager manager;
  EXPECT_TRUE(manager.chunks.insert({3, -4}).second);
  EXPECT_FALSE(manager.chunks.insert({3, -4}).second);
  EXPECT_TRUE(manager.chunks.insert({-4, 3}).second) << "x and y are not interchangeable";
  EXPECT_EQ(manager.chunks.size(), 2u);
  manager.chunks.erase({3, -4});
  EXPECT_FALSE(manager.chunks.contains({3, -4}));
  EXPECT_TRUE(manager.chunks.contains({-4, 3}));
}

}  // namespace
