#pragma once
// AVX2 versions of the classification arithmetic, eight values per vector.
// Every helper matches its scalar counterpart in rock.h bit for bit on the
// inputs it is documented for; the tests check them over whole float ranges.
#include "base/isa.h"

#if QUORVEN_HAS_AVX2_PATH
#include <immintrin.h>

#include <bit>
#include <cstdint>

namespace simd {

// Most of the work below is float additions, roundings, comparisons and
// conversions, and processors run those on fewer execution units than
// multiplies, blends and integer operations. So comparisons whose operands
// are known non-negative (or NaN) are made on the float bits as integers,
// which order such floats as the floats order, and lane masks pick with
// blends.
QUORVEN_AVX2_INLINE __m256i bits_of(__m256 v) { return _mm256_castps_si256(v); }

// A 32-bit constant in every lane.
struct alignas(32) Lanes {
  std::int32_t lanes[8];
};
constexpr Lanes lanes_of(std::int32_t v) { return {{v, v, v, v, v, v, v, v}}; }
constexpr Lanes bits_of(float v) { return lanes_of(std::bit_cast<std::int32_t>(v)); }
// The float just below a positive limit.
constexpr float just_below(float limit) { return std::bit_cast<float>(std::bit_cast<std::uint32_t>(limit) - 1); }

// The constants of the comparisons below, defined in rock.cpp. Out of the
// compiler's sight, each is read as an operand of its instruction; in sight,
// the compiler rebuilds each from an immediate, three instructions, in every
// pass of a loop.
struct Limits {
  Lanes zero, resource_band, seam_width, passage_width, just_below_2_23, just_below_band_number_limit, largest_float,
      resource_base;
};
extern const Limits limits;

QUORVEN_AVX2_INLINE __m256i load(const Lanes& l) {
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(l.lanes));
}

// Lanes whose bits, as a signed integer, are above those of limit: for a
// non-negative v that is v > limit, a NaN with the sign bit clear is above
// every limit, and every negative v is below every non-negative limit.
QUORVEN_AVX2_INLINE __m256i above(__m256 v, const Lanes& limit) { return _mm256_cmpgt_epi32(bits_of(v), load(limit)); }
QUORVEN_AVX2_INLINE __m256i below(__m256 v, const Lanes& limit) { return _mm256_cmpgt_epi32(load(limit), bits_of(v)); }
QUORVEN_AVX2_INLINE __m256i pick(__m256i if_clear, __m256i if_set, __m256i mask) {
  return _mm256_castps_si256(
      _mm256_blendv_ps(_mm256_castsi256_ps(if_clear), _mm256_castsi256_ps(if_set), _mm256_castsi256_ps(mask)));
}

// Lanes with fmod(m, 40) > 0.1, for 0 <= m < 2^23. The quotient q from the
// rounded reciprocal is never below the true one's whole part k: 0.025f is
// above 1/40, k is a float, and rounding keeps order. So r = m - 40 q, which
// is exact, is below 40; where q is one too many, r is negative and folded up
// by 40, exactly, since the remainder is a float.
QUORVEN_AVX2_INLINE __m256i past_resource_band(__m256 m) {
  const __m256 forty = _mm256_set1_ps(40.0f);
  const __m256 q = _mm256_round_ps(_mm256_mul_ps(m, _mm256_set1_ps(0.025f)), _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
  __m256 r = _mm256_sub_ps(m, _mm256_mul_ps(q, forty));
  r = _mm256_blendv_ps(r, _mm256_add_ps(r, forty), r);  // r is never -0: m - 40 q is +0 when equal
  return above(r, limits.resource_band);
}

// The kind of band number n (0 <= n <= 16385, the band numbers of values
// below band_number_limit): 4 + n mod 20 in the main band, 24 + n mod 4 in
// the resource band. n / 20 is (n * 3277) >> 16 up to 16398: one high
// multiply of the low 16-bit halves.
QUORVEN_AVX2_INLINE __m256i band_kind(__m256i n, __m256i main_band) {
  const __m256i q = _mm256_mulhi_epu16(n, _mm256_set1_epi32(3277));
  const __m256i mod20 = _mm256_sub_epi32(n, _mm256_mullo_epi16(q, _mm256_set1_epi32(20)));
  const __m256i mod4 = _mm256_and_si256(n, _mm256_set1_epi32(3));
  const __m256i base = _mm256_sub_epi32(load(limits.resource_base), _mm256_and_si256(main_band, _mm256_set1_epi32(20)));
  return _mm256_add_epi32(base, pick(mod4, mod20, main_band));
}

// The square of v - round(v). Rounding to nearest even instead of away from
// zero changes the residual only at exact halves, where it is +-0.5 either
// way, so the square is the same.
QUORVEN_AVX2_INLINE __m256 residual_squared(__m256 v) {
  const __m256 e = _mm256_sub_ps(v, _mm256_round_ps(v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
  return _mm256_mul_ps(e, e);
}

// Below this the vector band number is exact; callers send larger values,
// and NaN with the sign bit clear, to the scalar path.
inline constexpr float band_number_limit = 0x1p14f;

// Lanes the band number must leave to the scalar path.
QUORVEN_AVX2_INLINE __m256i beyond_band_number(__m256 v) { return above(v, limits.just_below_band_number_limit); }

// The band number round(v) + fmod(round(10 v), 2) as an integer, saturated
// below at 0, for v not beyond_band_number. A negative v (or a NaN with the
// sign bit set) gives 0, as the scalar sum is then at most zero or NaN;
// otherwise both rounds are of non-negative values, where truncating after
// adding the float just below one half rounds halves up and nothing else, and
// fmod(r, 2) of a whole r is its low bit.
QUORVEN_AVX2_INLINE __m256i band_number(__m256 v) {
  const __m256 nudge = _mm256_set1_ps(0.49999997f);
  const __m256 u = _mm256_castsi256_ps(_mm256_max_epi32(bits_of(v), _mm256_setzero_si256()));
  const __m256i whole = _mm256_cvttps_epi32(_mm256_add_ps(u, nudge));
  const __m256i tenths = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(u, _mm256_set1_ps(10.0f)), nudge));
  return _mm256_add_epi32(whole, _mm256_and_si256(tenths, _mm256_set1_epi32(1)));
}

// Seams (|g0| < 0.03) and passages (the two nearest lattices closer than
// 0.03 in distance), each a lane mask. Exact for every input.
struct Zones {
  __m256i seam, passage;
};

QUORVEN_AVX2_INLINE Zones zones(__m256 g0, __m256 g1, __m256 g2) {
  const __m256 fifth = _mm256_set1_ps(0.2f), tenth = _mm256_set1_ps(0.1f);
  // Residuals against the lattice offsets 0, 0.1 and 0.2, per component.
  const __m256 a0 = residual_squared(g0), a1 = residual_squared(_mm256_sub_ps(g0, tenth)),
               a2 = residual_squared(_mm256_sub_ps(g0, fifth));
  const __m256 b0 = residual_squared(g1), b1 = residual_squared(_mm256_sub_ps(g1, tenth)),
               b2 = residual_squared(_mm256_sub_ps(g1, fifth));
  const __m256 c0 = residual_squared(g2), c1 = residual_squared(_mm256_sub_ps(g2, tenth)),
               c2 = residual_squared(_mm256_sub_ps(g2, fifth));
  const __m256i d0 = bits_of(_mm256_add_ps(_mm256_add_ps(a2, b2), c2));  // (0.2, 0.2, 0.2)
  const __m256i d1 = bits_of(_mm256_add_ps(_mm256_add_ps(a0, b0), c1));  // (0.0, 0.0, 0.1)
  const __m256i d2 = bits_of(_mm256_add_ps(_mm256_add_ps(a0, b1), c0));  // (0.0, 0.1, 0.0)
  const __m256i d3 = bits_of(_mm256_add_ps(_mm256_add_ps(a1, b0), c0));  // (0.1, 0.0, 0.0)
  // The smallest distance and the smallest of the others, entry by entry as
  // the scalar loop keeps them, which passes over NaN and infinite distances.
  // A distance is a sum of squares: +0 up, or NaN of either sign. As unsigned
  // integers these order as the floats do, with infinity above the largest
  // float and every NaN above infinity, so unsigned minima and maxima pass
  // over the same distances.
  const __m256i largest = load(limits.largest_float);
  __m256i best = _mm256_min_epu32(d0, largest);
  __m256i second = largest;
  second = _mm256_min_epu32(_mm256_max_epu32(best, d1), second);
  best = _mm256_min_epu32(d1, best);
  second = _mm256_min_epu32(_mm256_max_epu32(best, d2), second);
  best = _mm256_min_epu32(d2, best);
  second = _mm256_min_epu32(_mm256_max_epu32(best, d3), second);
  best = _mm256_min_epu32(d3, best);
  // Both gaps compared are non-negative: second is at least best, and |NaN|
  // is above every limit.
  const __m256 abs_g0 = _mm256_andnot_ps(_mm256_set1_ps(-0.0f), g0);
  const __m256 gap = _mm256_sub_ps(_mm256_castsi256_ps(second), _mm256_castsi256_ps(best));
  return {below(abs_g0, limits.seam_width), below(gap, limits.passage_width)};
}

// Open tiles: passages that are not seams.
QUORVEN_AVX2_INLINE int open_lanes(__m256 g0, __m256 g1, __m256 g2) {
  const Zones z = zones(g0, g1, g2);
  return _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_andnot_si256(z.seam, z.passage)));
}

struct Classified {
  __m256i kinds;     // one kind per 32-bit lane
  int needs_scalar;  // lane mask: a value outside the vector path's range
};

// The classification of eight values (rock.cpp's classify, lane by lane).
QUORVEN_AVX2_INLINE Classified classify(__m256 g0, __m256 g1, __m256 g2) {
  const Zones z = zones(g0, g1, g2);
  // fmod(g0, 40) > 0.1 with g0 > 0 picks the main band from g1, else the
  // resource band from g2. A NaN g0 passes for positive here, but goes to the
  // scalar path with every |g0| from 2^23 up.
  const __m256 m0 = _mm256_andnot_ps(_mm256_set1_ps(-0.0f), g0);
  const __m256i main_band = _mm256_and_si256(past_resource_band(m0), above(g0, limits.zero));
  const __m256 band = _mm256_blendv_ps(g2, g1, _mm256_castsi256_ps(main_band));
  __m256i kind = band_kind(band_number(band), main_band);
  kind = pick(kind, _mm256_set1_epi32(1), z.passage);
  kind = _mm256_andnot_si256(z.seam, kind);
  const __m256i out_of_range = _mm256_or_si256(above(m0, limits.just_below_2_23), beyond_band_number(band));
  return {kind, _mm256_movemask_ps(_mm256_castsi256_ps(out_of_range))};
}

// Eight values from four pairs of consecutive values (each value four floats:
// components 0, 1, 2 and a pad), split into one vector per component. Lanes
// come out in the order a c e g b d f h for pairs (a b) (c d) (e f) (g h).
struct Components {
  __m256 g0, g1, g2;
};

QUORVEN_AVX2_INLINE Components load_pairs(const float* p0, const float* p1, const float* p2, const float* p3) {
  const __m256 v0 = _mm256_loadu_ps(p0), v1 = _mm256_loadu_ps(p1);
  const __m256 v2 = _mm256_loadu_ps(p2), v3 = _mm256_loadu_ps(p3);
  const __m256 t0 = _mm256_unpacklo_ps(v0, v1), t1 = _mm256_unpackhi_ps(v0, v1);
  const __m256 t2 = _mm256_unpacklo_ps(v2, v3), t3 = _mm256_unpackhi_ps(v2, v3);
  return {_mm256_shuffle_ps(t0, t2, 0x44), _mm256_shuffle_ps(t0, t2, 0xee), _mm256_shuffle_ps(t1, t3, 0x44)};
}

// Kinds in the lane order of load_pairs back to eight bytes in pair order.
QUORVEN_AVX2_INLINE __m128i kinds_in_order(__m256i kinds) {
  const __m256i bytes =
      _mm256_shuffle_epi8(kinds, _mm256_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,  //
                                                  0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1));
  return _mm_unpacklo_epi8(_mm256_castsi256_si128(bytes), _mm256_extracti128_si256(bytes, 1));
}

}  // namespace simd

#endif
