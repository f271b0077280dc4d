#include "world/rock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <random>

#include "reference.h"
#include "vector_paths.h"

namespace {

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float qnan = std::numeric_limits<float>::quiet_NaN();

bool same(float a, float b) {
  return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b) || (std::isnan(a) && std::isnan(b));
}

// Unoptimised (sanitizer) builds walk the same ranges with a stride; the
// optimised build checks every float.
#ifdef __OPTIMIZE__
constexpr std::uint32_t stride = 1;
#else
constexpr std::uint32_t stride = 61;
#endif

// Calls check on both signs of every float with magnitude in
// [2^-12, 2^limit_exponent), and of every 4099th float below that: the tiny
// values, half of all floats, all take one path.
template <class Check>
void for_floats_below(int limit_exponent, Check check) {
  const std::uint32_t small = std::bit_cast<std::uint32_t>(0x1p-12f);
  const std::uint32_t end = std::bit_cast<std::uint32_t>(std::ldexp(1.0f, limit_exponent));
  for (std::uint32_t b = 0; b < end; b += b < small ? 4099 : stride) {
    check(std::bit_cast<float>(b));
    check(std::bit_cast<float>(b | 0x80000000u));
  }
}

// Noise values laid out as the field holds them (three components and a pad):
// cave-sized and near-lattice random values, random bit patterns, and every
// combination of the special values.
std::vector<float> mixed_values() {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> wide(-1100.0f, 1100.0f);
  std::uniform_real_distribution<float> near(-1.0f, 1.5f);
  std::uniform_int_distribution<std::uint32_t> any_bits;
  const float specials[] = {0.0f, -0.0f, 0.03f, -0.03f, 0.1f,    40.1f,      1e10f,   -1e10f,
                            inf,  -inf,  qnan,  1e-40f, 0x1p23f, 838860.75f, 0x1p14f, 16383.5f};
  std::vector<float> values;
  auto add = [&](float a, float b, float c) { values.insert(values.end(), {a, b, c, 0.0f}); };
  for (int i = 0; i < 100000; ++i) {
    add(wide(rng), wide(rng), wide(rng));
    add(near(rng), near(rng), near(rng));
    if (i % 10 == 0) {
      add(std::bit_cast<float>(any_bits(rng)), std::bit_cast<float>(any_bits(rng)),
          std::bit_cast<float>(any_bits(rng)));
    }
  }
  for (float a : specials)
    for (float b : specials)
      for (float c : specials) add(a, b, c);
  return values;
}

}  // namespace

// The generator's values lie in [0, 1040]: round sees g - o and 10 g1 (below
// 2^14), fmod(., 40) sees g0 (below 2^11) and fmod(., 2) rounded 10 g1. Each
// replacement is checked against the library over all floats of that range,
// negative ones included.
TEST(ExactMath, RoundMatchesTheLibraryBelow2To14) {
  std::uint64_t bad = 0;
  for_floats_below(14, [&](float v) { bad += !same(exact::round(v), std::round(v)); });
  EXPECT_EQ(bad, 0u);
}

TEST(ExactMath, Fmod40MatchesTheLibraryBelow2To11) {
  std::uint64_t bad = 0;
  for_floats_below(11, [&](float v) { bad += !same(exact::fmod40(v), std::fmod(v, 40.0f)); });
  EXPECT_EQ(bad, 0u);
}

TEST(ExactMath, Fmod2MatchesTheLibraryBelow2To14) {
  std::uint64_t bad = 0;
  for_floats_below(14, [&](float v) { bad += !same(exact::fmod2(v), std::fmod(v, 2.0f)); });
  EXPECT_EQ(bad, 0u);
}

// The whole float range takes minutes; run with --gtest_also_run_disabled_tests.
TEST(ExactMath, DISABLED_ReplacementsMatchTheLibraryOnEveryFloat) {
  std::uint64_t bad = 0;
  for (std::uint64_t b = 0; b <= 0xffffffffu; ++b) {
    const float v = std::bit_cast<float>(static_cast<std::uint32_t>(b));
    bad += !same(exact::round(v), std::round(v));
    bad += !same(exact::fmod40(v), std::fmod(v, 40.0f));
    bad += !same(exact::fmod2(v), std::fmod(v, 2.0f));
  }
  EXPECT_EQ(bad, 0u);
}

TEST(ExactMath, ReplacementsHoldAtTheEdgesOfTheFloatRange) {
  const float cases[] = {0.5f,     -0.5f,      0.49999997f,    -0.49999997f,   1.5f,    2.5f,
                         -2.5f,    8388607.5f, 8388608.0f,     16777217.0f,    0x1p52f, 0x1p52f + 0x1p29f,
                         -0x1p60f, 0x1p100f,   3.0e38f,        -3.4028235e38f, 40.0f,   -40.0f,
                         80.0f,    1e-45f,     -1e-45f,        0.0f,           -0.0f,   inf,
                         -inf,     qnan,       0x1.fffffep23f, 39.999996f,     1040.0f, 4.0e9f};
  for (float v : cases) {
    EXPECT_TRUE(same(exact::round(v), std::round(v))) << v;
    EXPECT_TRUE(same(exact::fmod40(v), std::fmod(v, 40.0f))) << v;
    EXPECT_TRUE(same(exact::fmod2(v), std::fmod(v, 2.0f))) << v;
  }
}

TEST(ExactMath, FloatToUnsignedSaturates) {
  struct Case {
    float v;
    std::uint32_t expected;
  } cases[] = {
      {-1.0f, 0},
      {-0.5f, 0},
      {-0.0f, 0},
      {qnan, 0},
      {-inf, 0},
      {0.99f, 0},
      {1.0f, 1},
      {2.0f, 2},
      {1040.7f, 1040},
      {4294967040.0f, 4294967040u},
      {0x1p32f, 4294967295u},
      {1e30f, 4294967295u},
      {inf, 4294967295u},
  };
  for (const auto& c : cases) EXPECT_EQ(exact::to_u32_saturating(c.v), c.expected) << c.v;
}

TEST(Rock, LatticeDistancesOfTheWorkedExamples) {
  const Geology a{0.375f, 0.125f, 0.0f};
  const float expected_a[] = {0.07625f, 0.16625f, 0.14125f, 0.09125f};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(lattice_distance(a, geology_offsets[i]), expected_a[i], 1e-6f);
  const Nearest na = nearest(a);
  EXPECT_EQ(na.index, 0u);
  EXPECT_NEAR(na.second - na.smallest, 0.015f, 1e-6f);
  EXPECT_EQ(classify(a), minerals::empty);

  const Geology b{0.5f, 0.5f, 0.5f};
  const float expected_b[] = {0.27f, 0.66f, 0.66f, 0.66f};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(lattice_distance(b, geology_offsets[i]), expected_b[i], 1e-6f);
  EXPECT_EQ(band_number(0.5f), 2u);
  EXPECT_EQ(classify(b), 6);  // "rock2"
}

TEST(Rock, NearestKeepsTheFirstOfEqualDistances) {
  // Offsets 1 and 2 mirror each other for g = (0, 0.05, 0.05) and lie nearest.
  const Nearest n = nearest({0.0f, 0.05f, 0.05f});
  EXPECT_EQ(n.index, 1u);
  EXPECT_EQ(n.smallest, n.second);
  // Nothing finite: no entry, and both distances stay at the largest float.
  const Nearest none = nearest({qnan, 0.0f, 0.0f});
  EXPECT_EQ(none.index, 4u);
  EXPECT_EQ(none.smallest, std::numeric_limits<float>::max());
  EXPECT_EQ(none.second, std::numeric_limits<float>::max());
}

TEST(Rock, BandNumbers) {
  EXPECT_EQ(band_number(2.26f), 3u);  // round 2, round(22.6) = 23 is odd
  EXPECT_EQ(band_number(-1.0f), 0u);  // negative: saturates to 0
  EXPECT_EQ(band_number(0.0f), 0u);
  EXPECT_EQ(band_number(19.0f), 19u);
  EXPECT_EQ(band_number(qnan), 0u);
}

TEST(Rock, SeamsPassagesAndBands) {
  // Near zero in component 0 is a seam whatever the rest.
  for (float g1 : {0.0f, 0.3f, 500.0f}) EXPECT_EQ(classify({0.02f, g1, 0.7f}), minerals::oob);
  EXPECT_EQ(classify({-0.02f, 0.3f, 0.7f}), minerals::oob);
  // A clear zone with fmod(g0, 40) above 0.1 takes the main band from g1 ...
  EXPECT_EQ(classify({0.5f, 2.26f, 0.5f}), 4 + 3);
  // ... at or below 0.1 (every negative g0 too) the resource band from g2.
  EXPECT_EQ(classify({-0.5f, 0.5f, 0.5f}), 24 + band_number(0.5f) % 4);
  EXPECT_EQ(classify({40.5f, 0.5f, 0.5f}), 6);
  EXPECT_EQ(classify({40.05f, 0.5f, 0.5f}), 24 + 2);
}

TEST(Rock, MatchesTheReferenceOnRandomAndSpecialValues) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> wide(-1100.0f, 1100.0f);
  std::uniform_real_distribution<float> near(-1.0f, 1.5f);
  std::uniform_int_distribution<std::uint32_t> any_bits;
  const float specials[] = {0.0f, -0.0f, 0.03f, -0.03f, 0.1f, 40.1f, 1e10f, -1e10f, inf, -inf, qnan, 1e-40f};
  auto check = [](Geology g) { ASSERT_EQ(classify(g), ref::classify(g)) << g.g0 << " " << g.g1 << " " << g.g2; };
  for (int i = 0; i < 200000; ++i) {
    check({wide(rng), wide(rng), wide(rng)});
    check({near(rng), near(rng), near(rng)});
    check({std::bit_cast<float>(any_bits(rng)), std::bit_cast<float>(any_bits(rng)),
           std::bit_cast<float>(any_bits(rng))});
  }
  for (float a : specials)
    for (float b : specials)
      for (float c : specials) check({a, b, c});
}

#if QUORVEN_HAS_AVX2_PATH
#include "world/rock_simd.h"
#include "world/rock_simd512.h"

namespace {

using VectorHelper = __m256 (*)(__m256);

// Applies a vector helper to the floats that for_floats_below visits (and a
// few beyond the limit), eight at a time, and counts the lanes that differ
// from the scalar function.
template <class Scalar>
QUORVEN_AVX2 std::uint64_t mismatches_below(int limit_exponent, VectorHelper vector, Scalar scalar) {
  const std::uint32_t small = std::bit_cast<std::uint32_t>(0x1p-12f);
  const std::uint32_t end = std::bit_cast<std::uint32_t>(std::ldexp(1.0f, limit_exponent));
  std::uint64_t bad = 0;
  alignas(32) float in[8], out[8];
  for (std::uint32_t b = 0; b < end;) {
    for (int i = 0; i < 8; i += 2, b += b < small ? 4099 : stride) {
      in[i] = std::bit_cast<float>(b);
      in[i + 1] = std::bit_cast<float>(b | 0x80000000u);
    }
    _mm256_store_ps(out, vector(_mm256_load_ps(in)));
    for (int i = 0; i < 8; ++i) bad += !same(out[i], scalar(in[i]));
  }
  return bad;
}

QUORVEN_AVX2 __m256 vector_residual_squared(__m256 v) { return simd::residual_squared(v); }
// The lane mask as a float: NaN where set, 0 where clear.
QUORVEN_AVX2 __m256 vector_past_resource_band_of_abs(__m256 v) {
  return _mm256_castsi256_ps(simd::past_resource_band(_mm256_andnot_ps(_mm256_set1_ps(-0.0f), v)));
}
// Values the band number hands on to the scalar path come back as NaN.
QUORVEN_AVX2 __m256 vector_band_number(__m256 v) {
  return _mm256_blendv_ps(_mm256_cvtepi32_ps(simd::band_number(v)), _mm256_set1_ps(qnan),
                          _mm256_castsi256_ps(simd::beyond_band_number(v)));
}

QUORVEN_AVX2 std::uint64_t band_kind_mismatches() {
  std::uint64_t bad = 0;
  alignas(32) std::int32_t main_kinds[8], resource_kinds[8];
  for (std::int32_t n = 0; n <= static_cast<std::int32_t>(simd::band_number_limit) + 1; n += 8) {
    const __m256i v = _mm256_add_epi32(_mm256_set1_epi32(n), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    _mm256_store_si256(reinterpret_cast<__m256i*>(main_kinds), simd::band_kind(v, _mm256_set1_epi32(-1)));
    _mm256_store_si256(reinterpret_cast<__m256i*>(resource_kinds), simd::band_kind(v, _mm256_setzero_si256()));
    for (std::int32_t i = 0; i < 8; ++i) {
      bad += main_kinds[i] != 4 + (n + i) % 20 || resource_kinds[i] != 24 + (n + i) % 4;
    }
  }
  return bad;
}

// GCC 12 takes the undefined upper lanes its 512-bit intrinsics pass along
// for reads of uninitialised values.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
// The 512-bit band number on the low eight lanes, as vector_band_number.
QUORVEN_AVX512 __m256 vector512_band_number(__m256 v) {
  const __m256 n = _mm512_castps512_ps256(_mm512_cvtepi32_ps(simd512::band_number(_mm512_castps256_ps512(v))));
  return _mm256_blendv_ps(n, _mm256_set1_ps(qnan),
                          _mm256_cmp_ps(v, _mm256_set1_ps(simd::band_number_limit), _CMP_GE_OQ));
}

// Sixteen values at a time through the 512-bit classification: lanes it
// keeps give the scalar kinds, it hands on only values outside its range, and
// its open lanes are the scalar passages for every input.
QUORVEN_AVX512 std::uint64_t classify512_mismatches(const std::vector<float>& values) {
  std::uint64_t bad = 0;
  alignas(64) std::int32_t kinds[16];
  for (std::size_t first = 0; 4 * (first + 16) <= values.size(); first += 16) {
    const simd512::Components g = simd512::load16(values.data() + 4 * first);
    const simd512::Classified c = simd512::classify(g.g0, g.g1, g.g2);
    const __mmask16 open = simd512::open_lanes(g.g0, g.g1, g.g2);
    _mm512_store_si512(kinds, c.kinds);
    for (std::uint32_t i = 0; i < 16; ++i) {
      const float* v = values.data() + 4 * (first + i);
      const Mineral expected = classify({v[0], v[1], v[2]});
      bad += ((open >> i) & 1u) != (expected == minerals::empty);
      if (((c.needs_scalar >> i) & 1u) == 0) {
        bad += kinds[i] != expected;
      } else {
        const bool outside =
            !(std::fabs(v[0]) < 0x1p23f) || v[1] >= simd::band_number_limit || v[2] >= simd::band_number_limit;
        bad += !outside;
      }
    }
  }
  return bad;
}
#pragma GCC diagnostic pop

}  // namespace

// The vector helpers against the scalar replacements, which the tests above
// hold to the library, over the same ranges.
class VectorHelpers : public testing::Test {
 protected:
  void SetUp() override {
    if (!isa_available(Isa::Avx2)) GTEST_SKIP() << "no AVX2 on this processor";
  }
};

TEST_F(VectorHelpers, ResidualSquared) {
  EXPECT_EQ(mismatches_below(14, vector_residual_squared,
                             [](float v) {
                               const float e = v - exact::round(v);
                               return e * e;
                             }),
            0u);
}

// Up to 2^23, where the quotient from the reciprocal is furthest off.
TEST_F(VectorHelpers, PastResourceBand) {
  EXPECT_EQ(mismatches_below(23, vector_past_resource_band_of_abs,
                             [](float v) { return exact::fmod40(std::fabs(v)) > resource_band ? qnan : 0.0f; }),
            0u);
}

TEST_F(VectorHelpers, BandNumber) {
  EXPECT_EQ(mismatches_below(15, vector_band_number,
                             [](float v) {
                               const bool beyond = v >= simd::band_number_limit || (std::isnan(v) && !std::signbit(v));
                               return beyond ? qnan : static_cast<float>(band_number(v));
                             }),
            0u);
}

// Every band number the vector path accepts, in both bands.
TEST_F(VectorHelpers, BandKind) { EXPECT_EQ(band_kind_mismatches(), 0u); }

TEST_F(VectorHelpers, WideBandNumber) {
  if (!isa_available(Isa::Avx512)) GTEST_SKIP() << "no AVX-512 on this processor";
  EXPECT_EQ(mismatches_below(
                15, vector512_band_number,
                [](float v) { return v >= simd::band_number_limit ? qnan : static_cast<float>(band_number(v)); }),
            0u);
}

TEST_F(VectorHelpers, WideClassification) {
  if (!isa_available(Isa::Avx512)) GTEST_SKIP() << "no AVX-512 on this processor";
  EXPECT_EQ(classify512_mismatches(mixed_values()), 0u);
}
#endif

TEST(Rock, VectorClassificationsMatchTheScalarOne) {
  if (vector_paths().empty()) GTEST_SKIP() << "no vector path on this processor";
  const std::vector<float> values = mixed_values();
  const auto count = static_cast<std::uint32_t>(values.size() / 4);
  std::vector<Mineral> scalar(count);
  classify_run(values.data(), count, scalar.data(), Isa::Scalar);
  for (Isa isa : vector_paths()) {
    std::vector<Mineral> vector(count);
    classify_run(values.data(), count, vector.data(), isa);
    for (std::uint32_t i = 0; i < count; ++i) {
      ASSERT_EQ(vector[i], scalar[i]) << path_name(isa) << " " << values[4 * i] << " " << values[4 * i + 1] << " "
                                      << values[4 * i + 2];
    }
    // Every run and span length, tails included, with the solid flags.
    for (std::uint32_t n = 0; n <= 32; ++n) {
      Mineral a[32], b[32], c[32];
      const float* first = values.data() + 4 * n;
      EXPECT_EQ(classify_span(first, n, a, isa), classify_span(first, n, b, Isa::Scalar)) << path_name(isa) << " " << n;
      classify_run(first, n, c, isa);
      EXPECT_TRUE(std::equal(a, a + n, b) && std::equal(c, c + n, b)) << path_name(isa) << " " << n;
    }
  }
}
