#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "build.h"
#include "cave.h"
#include "poi.h"

namespace {

int count(const std::vector<Mineral>& tiles, Mineral m) {
  int n = 0;
  for (Mineral t : tiles) n += t == m;
  return n;
}

}  // namespace

TEST(Poi, FoundationCopiesTheSolidShapeBelowAFloorAndAir) {
  // Rows 0 to 4 of the inner chunk cycle through rock, seam, resource, open
  // air and every grass kind; rows above hold rock that must not show through.
  std::vector<Mineral> inner(256, minerals::rock0);
  const Mineral lower[] = {minerals::rock0, minerals::oob, 24, 27, minerals::empty, 2, 3, 28, 41, 48, 54};
  for (std::size_t i = 0; i < 80; ++i) inner[i] = lower[i % std::size(lower)];
  const Poi p(100, 200, 16, 16, std::make_unique<Cave>(102, 202, 16, 16, inner));
  EXPECT_EQ(p.x(), 100u);
  EXPECT_EQ(p.y(), 200u);
  const auto& t = p.tiles();
  ASSERT_EQ(t.size(), 256u);
  EXPECT_EQ(count(t, minerals::empty), 160);
  for (std::uint32_t i = 0; i < 16; ++i) EXPECT_EQ(p.at_rel(i, 5), minerals::bplat);
  for (std::uint32_t j = 6; j < 16; ++j) EXPECT_EQ(p.at_rel(0, j), minerals::empty);
  for (std::size_t i = 0; i < 80; ++i) {
    EXPECT_EQ(t[i], solid(inner[i]) ? minerals::bwall : minerals::bplat) << i;
  }
  // Everything up to the floor is solid, everything above open.
  for (std::uint32_t j = 0; j < 16; ++j) EXPECT_EQ(solid(p.at_rel(7, j)), j <= 5) << j;
}

TEST(Poi, LowRoomsHaveNoFloorOrAir) {
  const Poi p(0, 0, 4, 3, std::make_unique<Cave>(0, 0, 4, 5, std::vector<Mineral>(20, minerals::empty)));
  EXPECT_EQ(p.tiles(), std::vector<Mineral>(12, minerals::bplat));
}

TEST(PoiDeathTest, InnerChunkTooSmallStops) {
  EXPECT_DEATH(Poi(0, 0, 4, 8, std::make_unique<Cave>(0, 0, 4, 4, std::vector<Mineral>(16, 4))),
               "the len is 16 but the index is 16");
}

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
  EXPECT_EQ(small.tiles(), std::vector<Mineral>(16, minerals::bwall));
  const Build other(0, 0, 16, 16, ChunkKind::Solid);
  EXPECT_EQ(count(other.tiles(), minerals::empty), 256);
}

TEST(SiteRoll, RollsOfTheStartWindow) {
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
  EXPECT_NE(site_roll(1u << 30, 0), site_roll(0, 0));
}
