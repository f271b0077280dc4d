/*
 * Checks chunk generation against the plain pipeline in namespace ref and against itself: across
 * instruction sets, neighbouring chunks and threads. A shared list of origins feeds several of the
 * comparisons, and small helpers turn a generator call or a chunk object into a flat array of 256
 * tiles, row-major with index i + 16 * j, so that results compare with one ==. The last two tests
 * generate nothing: they build tile arrays by hand to pin down how classify_chunk tells Solid,
 * Open, Mixed and Poi apart. Random origins come from fixed seeds, so a failure repeats on the
 * next run.
 */
#include "world/generate.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "base/isa.h"
#include "reference.h"
#include "vector_paths.h"
#include "world/cave.h"
#include "world/poi.h"

namespace {

using Tiles = std::array<Mineral, 256>;

constexpr std::uint32_t start_x = 1073741824u;  // the world origin of camera chunk (0, 0)
constexpr std::uint32_t start_y = 2161115136u;

// Also checks that the kind the generator returns agrees with classify_chunk on the tiles it
// wrote. This has to be an EXPECT, since a fatal ASSERT compiles only in functions that return
// void.
Tiles cave_tiles(std::uint32_t ox, std::uint32_t oy, Isa isa = best_isa()) {
  Tiles t{};
  const ChunkKind kind = generate_cave_tiles(ox, oy, t, isa);
  EXPECT_EQ(kind, classify_chunk(t)) << ox << "," << oy;
  return t;
}

// Reads through at_rel, so a Cave and a Poi are compared by the tiles they show and not by how
// they hold them.
Tiles read_all(const Chunk& c) {
  Tiles t{};
  for (std::uint32_t j = 0; j < 16; ++j)
    for (std::uint32_t i = 0; i < 16; ++i) t[i + 16 * j] = c.at_rel(i, j);
  return t;
}

// Origins that exercise the corners of the generator: the start window, the
// zero-scale columns, regions touching 2^32, odd coordinates, random spots.
std::vector<std::pair<std::uint32_t, std::uint32_t>> spread_of_origins() {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> origins;
  // Ten rows of sixteen chunks around the start. The signed 64-bit counters keep start_x + 16 * cx
  // right for negative cx, and the cast brings the sum back to 32 bits.
  for (std::int64_t cy = -5; cy <= 4; ++cy)
    for (std::int64_t cx = -8; cx <= 7; ++cx)
      origins.emplace_back(static_cast<std::uint32_t>(start_x + 16 * cx),
                           static_cast<std::uint32_t>(start_y + 16 * cy));
  // The reference requests 20 x 20 tiles per chunk: 0xffffffeb + 20 is 0xffffffff and still fits,
  // while 0xffffffec + 20 reaches 2^32 and yields an all-zero field. Columns 255 and 256 lie on
  // either side of the point where x >> 8, and with it the amplitude scale, leaves zero.
  const std::pair<std::uint32_t, std::uint32_t> edges[] = {{0, 0},
                                                           {255, 77777},
                                                           {256, 1},
                                                           {257, 3},
                                                           {0xffffffebu, 9999},
                                                           {0xffffffecu, 9999},
                                                           {9999, 0xffffffebu},
                                                           {0xffffffffu, 0xffffffffu},
                                                           {0x80000001u, 0x7fffffffu},
                                                           {1u << 31, 1u << 31},
                                                           {0xfffffff0u, 0xffffffe0u},
                                                           {12345679u, 98765433u}};
  origins.insert(origins.end(), std::begin(edges), std::end(edges));
  std::mt19937 rng(2024);
  std::uniform_int_distribution<std::uint32_t> any;
  // Brings the list to 160 + 12 + 400 = 572 origins.
  for (int i = 0; i < 400; ++i) origins.emplace_back(any(rng), any(rng));
  return origins;
}

Tiles filled(Mineral m) {
  Tiles t{};
  t.fill(m);
  return t;
}

void fill_row(Tiles& t, int row, Mineral m) {
  for (int i = 0; i < 16; ++i) t[i + 16 * row] = m;
}

}  // namespace

TEST(Generate, CaveTilesMatchTheReferencePipelineOnEveryPath) {
  for (const auto& [ox, oy] : spread_of_origins()) {
    // Computed once per origin; the scalar path, the vector paths and the classifier are then all
    // held to this one result.
    const Tiles expected = ref::chunk(ox, oy);
    ASSERT_EQ(cave_tiles(ox, oy, Isa::Scalar), expected) << ox << "," << oy;
    for (Isa isa : vector_paths()) {
      ASSERT_EQ(cave_tiles(ox, oy, isa), expected) << path_name(isa) << " " << ox << "," << oy;
    }
    ASSERT_EQ(classify_chunk(expected), ref::kind(expected)) << ox << "," << oy;
  }
}

TEST(Generate, VectorPathsMatchTheScalarPathOnManyOrigins) {
  if (vector_paths().empty()) GTEST_SKIP() << "no vector path on this processor";
  std::mt19937 rng(31337);
  std::uniform_int_distribution<std::uint32_t> any;
  // Comparing with the scalar path instead of the reference makes room for 20000 origins. The test
  // above is what ties the scalar path itself to the reference.
  for (int i = 0; i < 20000; ++i) {
    // One origin in eight gets a column below 4096, where x >> 8 is at most 15 and the amplitudes
    // are tiny or zero. Plain 32-bit draws would hardly ever land there.
    const std::uint32_t ox = i % 8 == 0 ? any(rng) % 4096 : any(rng), oy = any(rng);
    Tiles scalar{};
    const ChunkKind scalar_kind = generate_cave_tiles(ox, oy, scalar, Isa::Scalar);
    for (Isa isa : vector_paths()) {
      Tiles vector{};
      ASSERT_EQ(generate_cave_tiles(ox, oy, vector, isa), scalar_kind) << path_name(isa) << " " << ox << "," << oy;
      ASSERT_EQ(vector, scalar) << path_name(isa) << " " << ox << "," << oy;
    }
  }
}

TEST(Generate, ChunkSourceIsTheCaveOrItsPointOfInterest) {
  // Counts the origins that take the Poi branch, so the test cannot pass without having run it.
  int pois = 0;
  for (const auto& [ox, oy] : spread_of_origins()) {
    const Tiles cave = ref::chunk(ox, oy);
    const GeneratedChunk g = generate_chunk(ox, oy);
    ASSERT_TRUE(g.source);
    ASSERT_EQ(g.kind, ref::kind(cave)) << ox << "," << oy;
    if (g.kind == ChunkKind::Poi) {
      ++pois;
      // The expected Poi sits at the chunk origin, but the cave inside it sits at +2, +2: dressing
      // and covering each strip one tile from every side of the 20 x 20 region.
      const Poi expected(
          ox, oy, 16, 16,
          std::make_unique<Cave>(ox + 2, oy + 2, 16, 16, std::vector<Mineral>(cave.begin(), cave.end())));
      EXPECT_EQ(read_all(*g.source), read_all(expected)) << ox << "," << oy;
    } else {
      const auto* c = dynamic_cast<const Cave*>(g.source.get());
      // Must be fatal, because the lines below dereference the cast result, which is null if the
      // source is not a Cave.
      ASSERT_NE(c, nullptr);
      EXPECT_EQ(c->x(), ox + 2);
      EXPECT_EQ(c->y(), oy + 2);
      EXPECT_EQ(read_all(*c), cave) << ox << "," << oy;
    }
  }
  EXPECT_GT(pois, 0) << "the spread should reach at least one point of interest";
}

TEST(Generate, NeighbouringChunksJoinWithoutSeams) {
  // One 36 x 36 cave, dressed and covered, against the four chunks made alone.
  const std::pair<std::uint32_t, std::uint32_t> origins[] = {
      {start_x, start_y}, {start_x + 64, start_y - 48}, {0x9abcde00u, 0x13572460u}, {0xfedcba10u, 0x01234568u}};
  for (const auto& [ox, oy] : origins) {
    // The reference derives amplitudes from x >> 8 of the region's own origin. The whole cave uses
    // ox for both columns, while the right-hand chunk uses ox + 16, so an origin whose low byte is
    // 0xf0 or more would give two different scales and a mismatch that is no seam.
    ASSERT_EQ(ox >> 8, (ox + 16) >> 8) << "both chunk columns must share the amplitude scale";
    const Cave whole = cover_exposed(dress_edges(Cave(ox, oy, 36, 36)));
    // 36 loses two columns to dressing and two to covering, which leaves 32, exactly two chunks of
    // 16.
    ASSERT_EQ(whole.w(), 32u);
    for (std::uint32_t cy = 0; cy < 2; ++cy) {
      for (std::uint32_t cx = 0; cx < 2; ++cx) {
        const Tiles part = cave_tiles(ox + 16 * cx, oy + 16 * cy);
        // Tile (i, j) of chunk (cx, cy) is tile (16 * cx + i, 16 * cy + j) of the whole, so tile 0
        // of the right-hand chunk is column 16.
        for (std::uint32_t j = 0; j < 16; ++j)
          for (std::uint32_t i = 0; i < 16; ++i)
            ASSERT_EQ(part[i + 16 * j], whole.at_rel(16 * cx + i, 16 * cy + j))
                << ox << "," << oy << " chunk " << cx << "," << cy << " tile " << i << "," << j;
      }
    }
  }
}

TEST(Generate, ThreadsGenerateTheSameChunksAtOnce) {
  const auto origins = spread_of_origins();
  std::vector<Tiles> expected(origins.size());
  for (std::size_t i = 0; i < origins.size(); ++i) expected[i] = cave_tiles(origins[i].first, origins[i].second);
  // Sized in full before any thread starts, so nothing reallocates while the threads write, and
  // each thread writes only to its own results[t].
  std::vector<std::vector<Tiles>> results(4, std::vector<Tiles>(origins.size()));
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < results.size(); ++t) {
    // t is captured by value because the loop changes it while the threads run; the rest is shared
    // by reference and outlives them through the joins below.
    threads.emplace_back([&, t] {
      // Each thread walks the origins from a different start.
      for (std::size_t k = 0; k < origins.size(); ++k) {
        // With 572 origins, thread 3 starts at index 291 and wraps to 0 at k = 281, so the threads
        // work on different chunks at the same moment yet each covers the full list.
        const std::size_t i = (k + t * 97) % origins.size();
        generate_cave_tiles(origins[i].first, origins[i].second, results[t][i]);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (const auto& r : results) EXPECT_EQ(r, expected);
}

TEST(Generate, ChunkKindFromRowScores) {
  const Mineral rock = minerals::rock0, air = minerals::empty;
  struct Case {
    const char* what;
    Tiles tiles;
    ChunkKind expected;
  };
  std::vector<Case> cases;
  cases.push_back({"all solid", filled(rock), ChunkKind::Solid});
  cases.push_back({"all open", filled(air), ChunkKind::Open});
  cases.push_back({"all grass, which is open", filled(minerals::gfull), ChunkKind::Open});
  Tiles one = filled(rock);
  // Index 200 is column 8 of row 12, a row that the point of interest pattern ignores.
  one[200] = air;
  cases.push_back({"one open tile", one, ChunkKind::Mixed});
  one = filled(air);
  // Index 37 is column 5 of row 2. Row 0 stays open, so the pattern for a point of interest fails
  // at the floor.
  one[37] = rock;
  cases.push_back({"one solid tile", one, ChunkKind::Mixed});
  // A solid bottom row and open rows 9, 11, 13, 14, 15; the others play no part.
  Tiles poi = filled(rock);
  for (int row : {9, 11, 13, 14, 15}) fill_row(poi, row, air);
  cases.push_back({"room over solid rows 1 to 8", poi, ChunkKind::Poi});
  Tiles poi2 = filled(air);
  fill_row(poi2, 0, rock);
  cases.push_back({"floor only", poi2, ChunkKind::Poi});
  Tiles not_poi = poi;
  // Column 3 of row 15. One solid tile lifts that row's score from -16 to -14, which is enough to
  // fail.
  not_poi[16 * 15 + 3] = rock;
  cases.push_back({"solid tile in the top row", not_poi, ChunkKind::Mixed});
  not_poi = poi;
  not_poi[5] = air;
  cases.push_back({"gap in the floor", not_poi, ChunkKind::Mixed});
  for (const auto& c : cases) EXPECT_EQ(classify_chunk(c.tiles), c.expected) << c.what;
}

// A point of interest needs a solid floor row 0 and no solid tile in rows 9,
// 11, 13, 14 and 15. Starting from rooms that pass, one tile changed in any
// of those rows breaks the pattern; in any other row it changes nothing.
TEST(Generate, EachRowThePointOfInterestTestReadsCanBreakIt) {
  const Mineral rock = minerals::rock0, air = minerals::empty;
  const std::set<int> read = {0, 9, 11, 13, 14, 15};
  Tiles walled = filled(rock);  // solid wherever the test does not look
  for (const int row : {9, 11, 13, 14, 15}) fill_row(walled, row, air);
  Tiles bare = filled(air);  // only the floor
  fill_row(bare, 0, rock);
  const struct {
    const char* name;
    Tiles tiles;
  } rooms[] = {{"walled room", walled}, {"bare room", bare}};
  for (const auto& room : rooms) {
    ASSERT_EQ(classify_chunk(room.tiles), ChunkKind::Poi) << room.name;
    for (int row = 0; row < 16; ++row) {
      // The changed column moves along the rows and meets both edges.
      for (const int column : {0, (row * 7) % 16, 15}) {
        Tiles changed = room.tiles;
        // A reference into the copy, so the flip below changes this one tile and leaves the room
        // intact for the next round.
        Mineral& tile = changed[column + 16 * row];
        tile = solid(tile) ? air : rock;
        // A broken pattern can only become Mixed, never Solid or Open, because one changed tile
        // still leaves solid and open tiles side by side.
        EXPECT_EQ(classify_chunk(changed), read.contains(row) ? ChunkKind::Mixed : ChunkKind::Poi)
            << room.name << ", row " << row << ", column " << column;
      }
    }
  }
}
