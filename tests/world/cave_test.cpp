/*
 * Checks cave generation and the two passes that follow it, dress_edges and cover_exposed, against
 * fixed cases and a reference implementation. Tiles are stored bottom row first, while cave_of
 * takes rows as they are drawn and turns them over. Each pass looks at the eight neighbours of a
 * tile, so dressing takes one tile off every side and moves the origin by (1, 1). The random tests
 * use fixed seeds, and the death tests pin down the messages for bad sizes and reads out of range.
 */
#include "world/cave.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "reference.h"

namespace {

constexpr Mineral R = minerals::rock0;  // solid
constexpr Mineral E = minerals::empty;  // open

// A cave from rows written top row first, as they are drawn.
Cave cave_of(std::uint32_t x, std::uint32_t y, std::vector<std::vector<Mineral>> rows_top_first) {
  // The width is taken from the first row, so there must be at least one row, and the others must
  // be as long.
  const auto h = static_cast<std::uint32_t>(rows_top_first.size());
  const auto w = static_cast<std::uint32_t>(rows_top_first[0].size());
  std::vector<Mineral> tiles;
  // j is unsigned: it is compared before the decrement, so the loop ends after row 0 and does not
  // wrap.
  for (std::uint32_t j = h; j-- > 0;) tiles.insert(tiles.end(), rows_top_first[j].begin(), rows_top_first[j].end());
  return Cave(x, y, w, h, std::move(tiles));
}

// A 3 x 3 cave whose centre is centre and whose neighbour bits are mask.
Cave around(Mineral centre, std::uint8_t mask) {
  auto bit = [&](int b) { return (mask >> b) & 1 ? R : E; };
  // The bits run from 7 at the top left to 0 at the bottom right, skipping the centre. With the
  // origin at (10, 20) the centre is tile (11, 21).
  return cave_of(10, 20, {{bit(7), bit(6), bit(5)}, {bit(4), centre, bit(3)}, {bit(2), bit(1), bit(0)}});
}

ref::Cave as_ref(const Cave& c) { return {c.tiles(), c.x(), c.y(), c.w(), c.h()}; }

}  // namespace

TEST(EdgeTable, SixtyEightMasksFallToTheDressedEmptyKind) {
  const std::vector<int> expected = {
      1,   4,   5,   8,   9,   12,  13,  16,  17,  20,  21,  25,  28,  29,  32,  33,  36,  37,  40,  41,  44,  45,  49,
      50,  52,  53,  56,  57,  60,  61,  101, 117, 128, 129, 132, 133, 137, 138, 140, 141, 144, 145, 148, 149, 152, 153,
      156, 157, 160, 161, 164, 165, 168, 169, 172, 173, 174, 176, 177, 179, 180, 181, 184, 185, 188, 189, 197, 205};
  std::vector<int> found;
  // Mask 255 is left out: a tile enclosed on all sides is not dressed.
  for (int m = 0; m < 255; ++m) {
    if (edge_table[m] == minerals::empty_dressed) found.push_back(m);
  }
  EXPECT_EQ(found, expected);
}

TEST(EdgeTable, AgreesWithTheReferenceAndOnlyDressesWithOpenKinds) {
  for (int m = 0; m < 255; ++m) {
    EXPECT_EQ(edge_table[m], ref::edge_kind(static_cast<std::uint8_t>(m))) << m;
    // Dressing must open a tile, whichever kind it picks.
    EXPECT_FALSE(solid(edge_table[m])) << m;
  }
  // 191 is 255 - 64, so only bit 6 is clear.
  EXPECT_EQ(edge_table[191], 29);  // only the tile above open: "gn"
  EXPECT_EQ(edge_table[0], 3);
  // 254 clears only bit 0, the tile at the lower right.
  EXPECT_EQ(edge_table[254], 36);
}

TEST(Cave, NeighbourBitsFollowTheDocumentedOrder) {
  // Bit 7 is up-left, then up, up-right, left, right, down-left, down, down-right.
  const int offsets[8][2] = {{1, -1}, {0, -1}, {-1, -1}, {1, 0}, {-1, 0}, {1, 1}, {0, 1}, {-1, 1}};  // bit 0 first
  for (int b = 0; b < 8; ++b) {
    std::vector<Mineral> tiles(9, E);
    // Row 0 is the lowest. Bit 7 has the offset (-1, 1), giving index 2 * 3 + 0 = 6, the left end
    // of the top row, and the expected mask is 1 << 7 = 128.
    tiles[(1 + offsets[b][1]) * 3 + (1 + offsets[b][0])] = R;
    const Cave c(10, 20, 3, 3, tiles);
    EXPECT_EQ(c.neighbours(11, 21), 1 << b) << b;
  }
}

TEST(Cave, DressingByNeighbourMask) {
  struct Case {
    Mineral centre;
    std::uint8_t mask;
    Mineral expected;
  } cases[] = {
      {R, 255, R},    // enclosed rock stays
      {24, 255, 24},  // so does a resource
      {R, 0, 3},      // isolated rock: "empty" (3)
      {R, 191, 29},   // only the tile above open: "gn"
      {0, 127, 39},   // "oob" is solid and dressed too: "gsei"
      {E, 0, E},      // open tiles are never changed
      {E, 255, E},   {48, 77, 48},
  };
  for (const auto& c : cases) {
    const Cave d = dress_edges(around(c.centre, c.mask));
    // Only the centre of a 3 x 3 cave has all its neighbours, so a single tile remains, and its
    // origin is the old centre.
    ASSERT_EQ(d.w(), 1u);
    EXPECT_EQ(d.x(), 11u);
    EXPECT_EQ(d.y(), 21u);
    EXPECT_EQ(d.at_rel(0, 0), c.expected) << int(c.centre) << " mask " << int(c.mask);
  }
}

// The masks have three, three and four bits set. The second spreads its three over bits 7, 4 and
// 0, so it is the count that matters, not the place. The last case shows that an open tile is left
// alone.
TEST(Cave, CoverTurnsRockWithFewerThanFourSolidNeighboursIntoGrass) {
  EXPECT_EQ(cover_exposed(around(R, 0b00000111)).at_rel(0, 0), minerals::gfull);
  EXPECT_EQ(cover_exposed(around(R, 0b10010001)).at_rel(0, 0), minerals::gfull);
  EXPECT_EQ(cover_exposed(around(R, 0b00001111)).at_rel(0, 0), R);
  EXPECT_EQ(cover_exposed(around(E, 0)).at_rel(0, 0), E);
}

TEST(Cave, PassesMatchTheReferenceOnRandomCaves) {
  std::mt19937 rng(99);
  // Kind 1 is listed three times, so it is drawn three times in ten.
  const Mineral kinds[] = {0, 1, 1, 1, 4, 7, 12, 23, 24, 27};
  std::uniform_int_distribution<std::size_t> pick(0, std::size(kinds) - 1);
  // At least 5: dressing leaves 3 x 3, the smallest cave that cover_exposed accepts.
  std::uniform_int_distribution<std::uint32_t> size(5, 24);
  for (int trial = 0; trial < 200; ++trial) {
    const std::uint32_t w = size(rng), h = size(rng);
    std::vector<Mineral> tiles(std::size_t{w} * h);
    for (auto& t : tiles) t = kinds[pick(rng)];
    const Cave c(1000 + trial, 5000, w, h, tiles);
    const Cave d = dress_edges(c);
    const ref::Cave rd = ref::dress(as_ref(c));
    ASSERT_EQ(d.tiles(), rd.tiles);
    EXPECT_EQ(d.x(), rd.x);
    EXPECT_EQ(d.y(), rd.y);
    // Covering runs on the dressed cave, the smaller one, and the reference takes the same two
    // steps.
    EXPECT_EQ(cover_exposed(d).tiles(), ref::cover(rd).tiles);
  }
}

// The expected values fit a scale of (x >> 8) / 2^23. Column 255 gives 0, 2^30 gives 2^22 / 2^23 =
// 0.5, and the last column gives 16777215 / 2^23, just under 2. Entry 17 is 200 times the scale,
// so 100 at the half.
TEST(Cave, AmplitudesScaleWithTheOriginColumn) {
  for (float a : cave_amplitudes(255)) EXPECT_EQ(a, 0.0f);
  const auto half = cave_amplitudes(1u << 30);
  EXPECT_EQ(half[0], 0.005f * 0.5f);
  EXPECT_EQ(half[17], 100.0f);
  const auto top = cave_amplitudes(0xffffffffu);
  EXPECT_EQ(top[17], 200.0f * (16777215.0f * 0x1p-23f));
}

TEST(Cave, FirstColumnsAreAllSeam) {
  // Scale 0: every amplitude and noise value is zero, every tile "oob".
  for (std::uint32_t x : {0u, 1u, 100u, 236u}) {
    const Cave c(x, 123456, 20, 20);
    EXPECT_TRUE(std::all_of(c.tiles().begin(), c.tiles().end(), [](Mineral m) { return m == minerals::oob; })) << x;
  }
}

TEST(Cave, GenerationMatchesTheReference) {
  std::mt19937 rng(5);
  // Without bounds the distribution covers all 32-bit values, so origins come from the whole
  // world.
  std::uniform_int_distribution<std::uint32_t> any;
  std::uniform_int_distribution<std::uint32_t> size(1, 30);
  for (int trial = 0; trial < 100; ++trial) {
    const std::uint32_t x = any(rng), y = any(rng), w = size(rng), h = size(rng);
    const Cave c(x, y, w, h);
    ASSERT_EQ(c.tiles(), ref::cave(x, y, w, h).tiles) << x << "," << y << " " << w << "x" << h;
  }
  // Regions running past 2^32 give zero noise and so all seam.
  const Cave edge(0xfffffff0u, 1u << 31, 20, 20);
  EXPECT_EQ(edge.tiles(), ref::cave(0xfffffff0u, 1u << 31, 20, 20).tiles);
  EXPECT_TRUE(std::all_of(edge.tiles().begin(), edge.tiles().end(), [](Mineral m) { return m == 0; }));
}

TEST(CaveDeathTest, ReadsAndPassesOutsideTheCaveStop) {
  const Cave c = cave_of(10, 20, {{R, R, R}, {R, R, R}, {R, R, R}});
  // The centre is the one tile whose neighbours all exist. The reads below step over the left,
  // right and top edges in turn.
  EXPECT_EQ(c.neighbours(11, 21), 255);
  // A neighbour left of the first column would otherwise wrap into the row below.
  EXPECT_DEATH(c.neighbours(10, 21), "the len is 3 but the index is 4294967295");
  // Column 12 is index 2, and its right neighbour would be index 3 of a row of 3. The next line
  // does the same upwards.
  EXPECT_DEATH(c.neighbours(12, 21), "the len is 3 but the index is 3");
  EXPECT_DEATH(c.neighbours(11, 22), "the len is 3 but the index is 3");
  // at_rel checks the position in the whole store: row 3, column 0 is 3 * 3 + 0 = 9, one past the
  // last of 9 tiles.
  EXPECT_DEATH(c.at_rel(0, 3), "the len is 9 but the index is 9");
  // High enough but only 2 wide, so the width alone has to stop both passes.
  const Cave thin(0, 0, 2, 5, std::vector<Mineral>(10, R));
  EXPECT_DEATH(dress_edges(thin), "dress_edges needs a cave of at least 3 x 3 tiles, not 2 x 5");
  EXPECT_DEATH(cover_exposed(thin), "cover_exposed needs a cave of at least 3 x 3 tiles");
  EXPECT_DEATH(Cave(0, 0, 3, 3, std::vector<Mineral>(8)), "a cave of 3 x 3 tiles cannot hold 8 tiles");
}
