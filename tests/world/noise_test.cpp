/*
 * Tests the layered noise field and its per-cell random generator. Noise is checked against
 * hand-worked cases, against the recursive version in namespace ref, and against itself for
 * overlapping and repeated requests, while build_noise is run on the scalar and vector paths and
 * the fields compared value by value. Comparisons are mostly on the bits of the floats, because a
 * difference in rounding would make paths disagree about tiles near a threshold. Fixed seeds make
 * the random trials repeatable.
 */
#include "world/noise.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "reference.h"
#include "vector_paths.h"
#include "world/cave.h"

namespace {

// Comparing bits tells 0.0 from -0.0 and lets a NaN equal itself, neither of which float == does.
std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

// The ASSERTs leave only this helper, not the calling test, so a loop of trials goes on after a
// mismatch. Sizes are checked before values so that the indexing below stays in range.
void expect_same(const Noise& n, const ref::Field& r) {
  ASSERT_EQ(n.x(), r.x);
  ASSERT_EQ(n.y(), r.y);
  ASSERT_EQ(n.w(), r.w);
  ASSERT_EQ(n.h(), r.h);
  ASSERT_EQ(n.values().size(), r.values.size());
  for (std::size_t i = 0; i < r.values.size(); ++i) {
    ASSERT_EQ(bits(n.values()[i].g0), bits(r.values[i].g0)) << "value " << i;
    ASSERT_EQ(bits(n.values()[i].g1), bits(r.values[i].g1)) << "value " << i;
    ASSERT_EQ(bits(n.values()[i].g2), bits(r.values[i].g2)) << "value " << i;
  }
}

// Takes world coordinates, not offsets into the region, so the same tile can be read from fields
// with different origins.
Geology value_at(const Noise& n, std::uint32_t x, std::uint32_t y) { return n.values()[n.xy_to_idx(x, y)]; }

}  // namespace

TEST(CellGenerator, DrawsFromTheCellCoordinates) {
  auto first = CellGenerator::for_cell(0, 0);
  // A draw is s * 234527361 + 1 mod 2^32, so seed 0 gives 1 first, and the seed 1 of cell (1, 0)
  // gives 234527362.
  EXPECT_EQ(first.next(), 1u);
  EXPECT_EQ(CellGenerator::for_cell(1, 0).next(), 234527362u);
  EXPECT_EQ(CellGenerator::for_cell(0, 1).s, 1777777777u);
  // The row factor wraps: cell (0, 3) seeds 5333333331 mod 2^32.
  EXPECT_EQ(CellGenerator::for_cell(0, 3).s, 1038366035u);
  auto gen = CellGenerator::for_cell(0, 0);
  EXPECT_EQ(gen.offset(), 0x1p-32f);
  // The second draw from seed 0 is 1 * 234527361 + 1. The literal rounds to float just as the draw
  // does.
  EXPECT_EQ(gen.offset(), 234527362.0f * 0x1p-32f);
  // The draw rounds to the nearest float: 2^32 - 1 becomes exactly 1.0.
  CellGenerator top{0};
  const std::uint32_t wanted = 0xffffffffu;
  // Find the seed whose next draw is 2^32 - 1: s * m + 1 = -1, so s = -2 / m mod 2^32.
  std::uint32_t inverse = 1;
  // Newton's iteration for the inverse of an odd number mod 2^32: each step doubles the number of
  // correct low bits, so five steps go from 1 to 32.
  for (int i = 0; i < 5; ++i) inverse *= 2 - CellGenerator::multiplier * inverse;
  top.s = (wanted - 1) * inverse;
  EXPECT_EQ(top.offset(), 1.0f);
}

TEST(Noise, BaseCasesGiveTheRequestedRegionAllZero) {
  const std::array<float, 3> amps{1.0f, 2.0f, 3.0f};
  struct Case {
    std::span<const float> amps;
    std::uint32_t x, y, w, h;
  } cases[] = {
      {{}, 1000, 1000, 7, 5},              // no levels
      {amps, 0, 1000, 6, 6},               // origin column 0
      {amps, 1000, 0, 6, 6},               // origin row 0
      {amps, 0xfffffff0u, 1000, 0x10, 4},  // x + w is 2^32
      {amps, 1000, 0xffffffffu, 4, 1},     // y + h is 2^32
  };
  for (const auto& c : cases) {
    // These cases skip the alignment to odd coordinates: the first would otherwise start at column
    // 999, not 1000. That is why origin and size must come back exactly as requested.
    const Noise n(c.amps, c.x, c.y, c.w, c.h);
    EXPECT_EQ(n.x(), c.x);
    EXPECT_EQ(n.y(), c.y);
    EXPECT_EQ(n.w(), c.w);
    EXPECT_EQ(n.h(), c.h);
    for (const Geology& g : n.values()) EXPECT_EQ(g, Geology{});
  }
}

TEST(Noise, RegionsAlignOutwardsToOddCoordinates) {
  const std::array<float, 2> amps{1.0f, 1.0f};
  struct Case {
    std::uint32_t x, w, fx, fw;
  } cases[] = {
      {100, 20, 99, 22},   // even origin and even end: one more on each side
      {101, 20, 101, 20},  // odd origin, odd end: exact
      {101, 19, 101, 20},  // odd origin, even end
      {100, 1, 99, 2},
  };
  for (const auto& c : cases) {
    // The region runs from (x - 1) | 1 up to, not including, (x + w) | 1. For 101 and 19 that is
    // 101 to 121, hence width 20; for the fixed rows 500 and 20 it is 499 to 521, hence 22.
    const Noise n(amps, c.x, 500, c.w, 20);
    EXPECT_EQ(n.x(), c.fx) << c.x;
    EXPECT_EQ(n.w(), c.fw) << c.x;
    EXPECT_EQ(n.y(), 499u);
    EXPECT_EQ(n.h(), 22u);
  }
}

TEST(Noise, CoarseLevelAtZeroLeavesOnlyTheOffsets) {
  // A request at (1, 1) builds its coarse level at (0, 0), which is all zero.
  const std::array<float, 3> amps{0.5f, 7.0f, 9.0f};
  const Noise n(amps, 1, 1, 2, 2);
  ASSERT_EQ(n.w(), 2u);
  ASSERT_EQ(n.h(), 2u);
  // One generator serves all four tiles of the cell, three draws per tile, in the order (1, 1),
  // (2, 1), (1, 2), (2, 2). The loop must follow that order or the draws go to the wrong tiles.
  auto gen = CellGenerator::for_cell(0, 0);
  for (std::uint32_t v = 0; v < 4; ++v) {
    // The coarse part is zero, so amplitudes 7 and 9 leave no trace and only the finest one scales
    // the draws.
    const Geology expected = gen.geology() * 0.5f;
    EXPECT_EQ(value_at(n, 1 + v % 2, 1 + v / 2), expected) << v;
  }
}

TEST(Noise, MatchesTheReferenceTranscription) {
  std::mt19937 rng(12345);
  std::uniform_int_distribution<std::uint32_t> any;
  std::uniform_int_distribution<std::uint32_t> size(0, 40);  // empty requests too
  std::uniform_int_distribution<int> levels(0, 20);
  std::uniform_real_distribution<float> amp(0.0f, 50.0f);
  for (int trial = 0; trial < 300; ++trial) {
    std::vector<float> amps(levels(rng));
    for (float& a : amps) a = amp(rng);
    std::uint32_t x = any(rng), y = any(rng);
    // Coordinates roughly halve per level: 4999 reaches 0 after twelve levels, well within the 20
    // allowed, whereas most full 32-bit origins do not get there.
    if (trial % 3 == 0) x %= 5000, y %= 5000;  // small origins reach the zero base early
    const std::uint32_t w = size(rng), h = size(rng);
    SCOPED_TRACE(testing::Message() << x << "," << y << " " << w << "x" << h << " levels " << amps.size());
    expect_same(Noise(amps, x, y, w, h), ref::noise(amps, x, y, w, h));
  }
}

TEST(Noise, TwentyByTwentyAtAnEvenOriginSpansTwentyTwo) {
  const auto amps = cave_amplitudes(1u << 30);
  const Noise n(amps, 1u << 30, 2161115136u, 20, 20);
  EXPECT_EQ(n.x(), (1u << 30) - 1);
  EXPECT_EQ(n.w(), 22u);
  EXPECT_EQ(n.h(), 22u);
}

TEST(Noise, OverlappingRegionsAgreeOnSharedTiles) {
  // One amplitude list serves the big field and all parts. Taking amplitudes from each part's own
  // column could change the scale and hide what is tested: that a value depends on its coordinate
  // and not on the region asked for.
  const auto amps = cave_amplitudes(1u << 30);
  const std::uint32_t x = 1u << 30, y = 2161115136u;
  const Noise big(amps, x, y, 64, 48);
  const struct {
    // The parts mix odd and even offsets; the fourth ends exactly at the far corner, 33 + 31 = 64
    // and 27 + 21 = 48.
    std::uint32_t dx, dy, w, h;
  } parts[] = {{0, 0, 20, 20}, {17, 3, 20, 20}, {16, 16, 20, 20}, {33, 27, 31, 21}, {5, 40, 3, 8}};
  for (const auto& p : parts) {
    const Noise part(amps, x + p.dx, y + p.dy, p.w, p.h);
    for (std::uint32_t j = 0; j < p.h; ++j) {
      for (std::uint32_t i = 0; i < p.w; ++i) {
        const std::uint32_t tx = x + p.dx + i, ty = y + p.dy + j;
        ASSERT_EQ(value_at(part, tx, ty), value_at(big, tx, ty)) << tx << "," << ty;
      }
    }
  }
}

TEST(Noise, SameRequestTwiceIsIdentical) {
  const auto amps = cave_amplitudes(0x9abcdef0u);
  const Noise a(amps, 0x9abcdef0u, 0x12345678u, 20, 20);
  const Noise b(amps, 0x9abcdef0u, 0x12345678u, 20, 20);
  EXPECT_EQ(a.values(), b.values());
}

TEST(NoiseDeathTest, ReadsOutsideTheRegionNameTheCoordinate) {
  const std::array<float, 1> amps{1.0f};
  const Noise n(amps, 100, 200, 4, 4);  // aligned to 99..105 by 199..205
  // The end of the printed range is exclusive: 104 | 1 is 105, so 104 is the last column and 105
  // already stops.
  EXPECT_DEATH((void)n.xy_to_idx(98, 200), "X coordinate 98 should be in 99\\.\\.105");
  EXPECT_DEATH((void)n.xy_to_idx(105, 200), "X coordinate 105 should be in 99\\.\\.105");
  EXPECT_DEATH((void)n.xy_to_idx(100, 205), "Y coordinate 205 should be in 199\\.\\.205");
  // The column is tested first.
  EXPECT_DEATH((void)n.xy_to_idx(0, 0), "X coordinate 0 should be in 99\\.\\.105");
  // A region reaching past 2^32 wraps round to column 0; its upper bound is
  // printed in full.
  const Noise edge({}, 0xfffffff0u, 1, 0x20, 1);
  // The bound is 4294967280 + 32 in 64 bits. Column 32 lies 48 past the origin mod 2^32, beyond
  // the width of 32.
  EXPECT_DEATH((void)edge.xy_to_idx(32, 1), "X coordinate 32 should be in 4294967280\\.\\.4294967312");
  // The sum wraps to column 8, which is 0x18 past the origin and therefore valid.
  EXPECT_EQ(edge.xy_to_idx(0xfffffff0u + 0x18, 1), 0x18u);
}

TEST(Noise, VectorPathsMatchTheScalarPath) {
  if (vector_paths().empty()) GTEST_SKIP() << "no vector path on this processor";
  std::mt19937 rng(77);
  std::uniform_int_distribution<std::uint32_t> any;
  std::uniform_int_distribution<std::uint32_t> size(1, 48);
  // Besides cave amplitudes: ones whose product with 2^-32 loses bits, zero,
  // negative, huge, infinite and NaN.
  const float odd_amplitudes[] = {1e-35f,
                                  3e-38f,
                                  0.0f,
                                  -7.5f,
                                  3e37f,
                                  std::numeric_limits<float>::infinity(),
                                  std::numeric_limits<float>::quiet_NaN()};
  // Two NaNs count as equal whatever their payload, since arithmetic on different paths need not
  // produce the same NaN bits.
  auto same = [](float a, float b) { return bits(a) == bits(b) || (std::isnan(a) && std::isnan(b)); };
  // Separate scratches keep the second build from disturbing the first field. Both are reused for
  // trials of varying size, so leftovers from a larger trial would show up as a mismatch.
  NoiseScratch scalar_scratch, vector_scratch;
  for (Isa isa : vector_paths()) {
    for (int trial = 0; trial < 2000; ++trial) {
      std::uint32_t x = any(rng), y = any(rng);
      if (trial % 4 == 0) x %= 3000;
      const std::uint32_t w = size(rng), h = size(rng);
      // Every fifth trial takes its amplitudes from an unrelated column, so that small x also
      // meets large amplitudes.
      auto amps = cave_amplitudes(trial % 5 == 0 ? any(rng) : x);
      // Every seventh trial plants one odd amplitude, moving through the list in turn: trial 7
      // uses entry 1, and trial 49 wraps back to entry 0.
      if (trial % 7 == 0) amps[trial % amps.size()] = odd_amplitudes[trial / 7 % std::size(odd_amplitudes)];
      const NoiseField s = build_noise(amps, x, y, w, h, scalar_scratch, Isa::Scalar);
      const NoiseField v = build_noise(amps, x, y, w, h, vector_scratch, isa);
      ASSERT_EQ(s.x, v.x);
      ASSERT_EQ(s.w, v.w);
      ASSERT_EQ(s.h, v.h);
      for (std::size_t i = 0; i < std::size_t{s.w} * s.h; ++i) {
        const Geology a = s.at(i), b = v.at(i);
        ASSERT_TRUE(same(a.g0, b.g0) && same(a.g1, b.g1) && same(a.g2, b.g2))
            << path_name(isa) << " trial " << trial << " value " << i;
      }
    }
  }
}

// Amplitude lists around the limits of the 256-bit path's per-level scaling:
// up to and past its level count, amplitudes from 2^-42 to 2^42 (a fixed
// share of them beyond the scaled range) and zeros.
TEST(Noise, VectorPathsMatchTheScalarPathAtTheScalingLimits) {
  if (vector_paths().empty()) GTEST_SKIP() << "no vector path on this processor";
  std::mt19937 rng(404);
  std::uniform_int_distribution<std::uint32_t> any, length(0, 21), size(1, 40), zero(0, 9);
  std::uniform_real_distribution<float> exponent(-42.0f, 42.0f);
  NoiseScratch scalar_scratch, vector_scratch;
  for (Isa isa : vector_paths()) {
    for (int trial = 0; trial < 600; ++trial) {
      std::vector<float> amps(length(rng));
      // About one amplitude in ten is exactly zero; the others spread evenly over the exponents,
      // not over the values.
      for (float& a : amps) a = zero(rng) == 0 ? 0.0f : std::exp2(exponent(rng));
      // Guarantees extreme values in a third of the trials: trial 6 plants 2^-40 and trial 9
      // plants 2^40. The check for an empty list also prevents a remainder by zero.
      if (trial % 3 == 0 && !amps.empty()) amps[trial % amps.size()] = trial % 2 == 0 ? 0x1p-40f : 0x1p40f;
      const std::uint32_t x = any(rng), y = any(rng), w = size(rng), h = size(rng);
      const NoiseField s = build_noise(amps, x, y, w, h, scalar_scratch, Isa::Scalar);
      const NoiseField v = build_noise(amps, x, y, w, h, vector_scratch, isa);
      ASSERT_EQ(s.w * s.h, v.w * v.h);
      for (std::size_t i = 0; i < std::size_t{s.w} * s.h; ++i) {
        const Geology a = s.at(i), b = v.at(i);
        // No allowance for NaN is needed here: amplitudes stay at or below 2^42 over at most 21
        // levels, so the values remain finite.
        ASSERT_TRUE(bits(a.g0) == bits(b.g0) && bits(a.g1) == bits(b.g1) && bits(a.g2) == bits(b.g2))
            << path_name(isa) << " trial " << trial << " levels " << amps.size() << " value " << i;
      }
    }
  }
}
