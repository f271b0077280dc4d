/*
 * Pins the mineral table by sampling rows and sweeping ranges of kinds, and checks the bounds
 * behaviour of table lookups and of tile_at. The failure cases are death tests, which match the
 * message printed as the process stops.
 */
#include "world/mineral.h"

#include <gtest/gtest.h>

#include <vector>

#include "world/chunk.h"

TEST(Mineral, TableRowsKeepTheirPicturesAndSolidity) {
  struct Row {
    Mineral kind;
    const char* name;
    std::uint32_t atlas;
    bool solid;
  } rows[] = {
      {0, "oob", 176, true},     {1, "empty", 112, false},     {2, "empty", 113, false},      {3, "empty", 114, false},
      {4, "rock0", 240, true},   {24, "resource8", 176, true}, {27, "resource11", 149, true}, {28, "gnwo", 218, false},
      {48, "gfull", 235, false}, {54, "gnesw", 175, false},    {55, "bplat", 117, true},      {56, "bwall", 118, true},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(name(r.kind), r.name) << int(r.kind);
    EXPECT_EQ(atlas_index(r.kind), r.atlas) << int(r.kind);
    EXPECT_EQ(solid(r.kind), r.solid) << int(r.kind);
  }
  // The sweeps fix the two blocks that other code relies on: 4 to 27 solid, 28 to 54 open.
  for (Mineral m = 4; m <= 27; ++m) EXPECT_TRUE(solid(m)) << int(m);
  for (Mineral m = 28; m <= 54; ++m) EXPECT_FALSE(solid(m)) << int(m);
}

TEST(MineralDeathTest, KindsBeyondTheTableStop) {
  // The table has 57 rows, so 56 is the last valid kind and 57 the first to stop.
  EXPECT_DEATH(solid(57), "index out of bounds: the len is 57 but the index is 57");
  EXPECT_DEATH(atlas_index(255), "the len is 57 but the index is 255");
}

TEST(Chunk, TileAtIndexesRowMajorAndChecksTheFlatIndexOnly) {
  std::vector<Mineral> tiles(256);
  // The remainder keeps every value a valid kind; tiles[255] holds 255 % 57 = 27 and tiles[16]
  // holds 16.
  for (std::size_t i = 0; i < tiles.size(); ++i) tiles[i] = static_cast<Mineral>(i % 57);
  EXPECT_EQ(tile_at(tiles, 16, 15, 15), tiles[255]);
  EXPECT_EQ(tile_at(tiles, 16, 0, 1), tiles[16]);
  // Only the flat index is checked: column 16 of row 0 is the first tile of row 1.
  EXPECT_EQ(tile_at(tiles, 16, 16, 0), tiles[16]);
  EXPECT_DEATH(tile_at(tiles, 16, 0, 16), "the len is 256 but the index is 256");
}
