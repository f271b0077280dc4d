#include "world/poi.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "world/cave.h"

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
