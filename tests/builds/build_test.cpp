/*
 * Pins the tile patterns a build gets for its chunk kind and the exact numbers site_roll derives
 * from a pair of coordinates. The patterns are checked by sampling tiles on both sides of an edge
 * and then counting the whole grid, so a stray tile elsewhere also fails.
 */
#include "builds/build.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "world/mineral.h"

namespace {

int count(const std::vector<Mineral>& tiles, Mineral m) {
  int n = 0;
  for (Mineral t : tiles) n += t == m;
  return n;
}

}  // namespace

TEST(Build, PoiPatternIsAnInvertedT) {
  const Build b(-3, 7, 16, 16, ChunkKind::Poi);
  EXPECT_EQ(b.x(), -3);
  EXPECT_EQ(b.y(), 7);
  EXPECT_EQ(b.kind(), ChunkKind::Poi);
  EXPECT_EQ(b.at_rel(0, 3), minerals::bwall);
  EXPECT_EQ(b.at_rel(0, 4), minerals::empty);
  EXPECT_EQ(b.at_rel(6, 15), minerals::bwall);
  EXPECT_EQ(b.at_rel(9, 15), minerals::bwall);
  EXPECT_EQ(b.at_rel(5, 15), minerals::empty);
  EXPECT_EQ(b.at_rel(10, 15), minerals::empty);
  // The bar fills rows 0 to 3 across 16 columns, 64 tiles; the stem fills columns 6 to 9 in the 12
  // rows below, 48 tiles, 112 together.
  EXPECT_EQ(count(b.tiles(), minerals::bwall), 4 * 16 + 12 * 4);
}

TEST(Build, OpenPatternIsACentralPlatform) {
  const Build b(0, 0, 16, 16, ChunkKind::Open);
  EXPECT_EQ(count(b.tiles(), minerals::bplat), 4);
  EXPECT_EQ(count(b.tiles(), minerals::empty), 252);
  for (auto [x, y] : {std::pair{7u, 7u}, {8u, 7u}, {7u, 8u}, {8u, 8u}}) EXPECT_EQ(b.at_rel(x, y), minerals::bplat);
}

TEST(Build, PatternBoundsAreAbsoluteTileNumbers) {
  const Build small(0, 0, 8, 2, ChunkKind::Poi);
  // A build of 8 by 2 lies wholly inside the four rows of the bar, so all 16 tiles are wall: the
  // pattern is cut off, not scaled down.
  EXPECT_EQ(small.tiles(), std::vector<Mineral>(16, minerals::bwall));
  const Build other(0, 0, 16, 16, ChunkKind::Solid);
  EXPECT_EQ(count(other.tiles(), minerals::empty), 256);
}

TEST(SiteRoll, RollsOfTheStartWindow) {
  // Neighbouring chunks are 16 apart in x and y, so (-4, 2) is 1073741824 - 64 and 2161115136 +
  // 32.
  struct Case {
    std::uint32_t x, y, roll;
  } cases[] = {
      {1073741824u, 2161115136u, 3904245076u},  // camera chunk (0, 0)
      {1073741808u, 2161115136u, 3297683150u},  // (-1, 0)
      {1073741760u, 2161115168u, 4225553600u},  // (-4, 2)
  };
  for (const auto& c : cases) EXPECT_EQ(site_roll(c.x, c.y), c.roll) << c.x << "," << c.y;
  EXPECT_EQ(site_roll(1073741824u, 2161115136u) % 10, 6u);
  EXPECT_EQ(site_roll(1073741808u, 2161115136u) % 10, 0u);
  EXPECT_EQ(site_roll(1073741808u, 2161115136u) % 100, 50u);
  EXPECT_EQ(site_roll(1073741760u, 2161115168u) % 100, 0u);
}

TEST(SiteRoll, SeedAddsOverlappingTerms) {
  // y is shifted by 30, not 32: bits 30 and 31 of x and y add with carry, so
  // (2^30, 0) and (0, 1) give the same seed and the same roll.
  EXPECT_EQ(site_roll(1u << 30, 0), site_roll(0, 1));
  // Shows that the equality above is not just every input giving one roll.
  EXPECT_NE(site_roll(1u << 30, 0), site_roll(0, 0));
}
