#pragma once
// AVX2 versions of the classification arithmetic, eight values per vector.
// Every helper matches its scalar counterpart in rock.h bit for bit on the
// inputs it is documented for; the tests check them over whole float ranges.
#include "base/isa.h"

#if QUORVEN_HAS_AVX2_PATH
#include <immintrin.h>

namespace simd {

// |fmod(m, 40)| for 0 <= m < 2^23. The quotient from the rounded reciprocal
// is off by at most one; every product and difference is exact, so one fold
// each way gives the exact remainder.
QUORVEN_AVX2_INLINE __m256 mod40(__m256 m) {
  const __m256 forty = _mm256_set1_ps(40.0f);
  const __m256 q = _mm256_round_ps(_mm256_mul_ps(m, _mm256_set1_ps(0.025f)), _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
  __m256 r = _mm256_sub_ps(m, _mm256_mul_ps(q, forty));
  r = _mm256_add_ps(r, _mm256_and_ps(_mm256_cmp_ps(r, _mm256_setzero_ps(), _CMP_LT_OQ), forty));
  return _mm256_sub_ps(r, _mm256_and_ps(_mm256_cmp_ps(r, forty, _CMP_GE_OQ), forty));
}

// The kind of band number n (0 <= n < 2^16): 4 + n mod 20 in the main band,
// 24 + n mod 4 in the resource band. n / 20 is (n * 52429) >> 20 below 2^18.
QUORVEN_AVX2_INLINE __m256i band_kind(__m256i n, __m256i main_band) {
  const __m256i q = _mm256_srli_epi32(_mm256_mulhi_epu16(n, _mm256_set1_epi32(52429)), 4);
  const __m256i mod20 = _mm256_sub_epi32(n, _mm256_mullo_epi16(q, _mm256_set1_epi32(20)));
  const __m256i mod4 = _mm256_and_si256(n, _mm256_set1_epi32(3));
  return _mm256_add_epi32(_mm256_blendv_epi8(_mm256_set1_epi32(24), _mm256_set1_epi32(4), main_band),
                          _mm256_blendv_epi8(mod4, mod20, main_band));
}

// The square of v - round(v). Rounding to nearest even instead of away from
// zero changes the residual only at exact halves, where it is +-0.5 either
// way, so the square is the same.
QUORVEN_AVX2_INLINE __m256 residual_squared(__m256 v) {
  const __m256 e = _mm256_sub_ps(v, _mm256_round_ps(v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
  return _mm256_mul_ps(e, e);
}

// Below this the vector band number is exact; callers send larger values to
// the scalar path.
inline constexpr float band_number_limit = 0x1p14f;

// The band number round(v) + fmod(round(10 v), 2) as an integer, saturated
// below at 0, for v below band_number_limit. A negative v or NaN gives 0, as
// the scalar sum is then at most zero or NaN; otherwise both rounds are of
// non-negative values, where truncating after adding the float just below one
// half rounds halves up and nothing else, and fmod(r, 2) of a whole r is its
// low bit.
QUORVEN_AVX2_INLINE __m256i band_number(__m256 v) {
  const __m256 nudge = _mm256_set1_ps(0.49999997f);
  const __m256 u = _mm256_max_ps(v, _mm256_setzero_ps());  // max gives its second operand for NaN
  const __m256i whole = _mm256_cvttps_epi32(_mm256_add_ps(u, nudge));
  const __m256i tenths = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(u, _mm256_set1_ps(10.0f)), nudge));
  return _mm256_add_epi32(whole, _mm256_and_si256(tenths, _mm256_set1_epi32(1)));
}

// Seams (|g0| < 0.03) and passages (the two nearest lattices closer than
// 0.03 in distance), each a lane mask. Exact for every input.
struct Zones {
  __m256 seam, passage;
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
  const __m256 d0 = _mm256_add_ps(_mm256_add_ps(a2, b2), c2);  // (0.2, 0.2, 0.2)
  const __m256 d1 = _mm256_add_ps(_mm256_add_ps(a0, b0), c1);  // (0.0, 0.0, 0.1)
  const __m256 d2 = _mm256_add_ps(_mm256_add_ps(a0, b1), c0);  // (0.0, 0.1, 0.0)
  const __m256 d3 = _mm256_add_ps(_mm256_add_ps(a1, b0), c0);  // (0.1, 0.0, 0.0)
  // The smallest distance and the smallest of the others, entry by entry as
  // the scalar loop keeps them; its comparisons skip NaN distances, and so do
  // these (min and max return their second operand on NaN).
  __m256 best = _mm256_min_ps(d0, _mm256_set1_ps(3.40282347e38f));
  __m256 second = _mm256_set1_ps(3.40282347e38f);
  second = _mm256_min_ps(_mm256_max_ps(best, d1), second);
  best = _mm256_min_ps(d1, best);
  second = _mm256_min_ps(_mm256_max_ps(best, d2), second);
  best = _mm256_min_ps(d2, best);
  second = _mm256_min_ps(_mm256_max_ps(best, d3), second);
  best = _mm256_min_ps(d3, best);
  const __m256 abs_g0 = _mm256_andnot_ps(_mm256_set1_ps(-0.0f), g0);
  return {_mm256_cmp_ps(abs_g0, _mm256_set1_ps(0.03f), _CMP_LT_OQ),
          _mm256_cmp_ps(_mm256_sub_ps(second, best), _mm256_set1_ps(0.03f), _CMP_LT_OQ)};
}

// Open tiles: passages that are not seams.
QUORVEN_AVX2_INLINE int open_lanes(__m256 g0, __m256 g1, __m256 g2) {
  const Zones z = zones(g0, g1, g2);
  return _mm256_movemask_ps(_mm256_andnot_ps(z.seam, z.passage));
}

struct Classified {
  __m256i kinds;     // one kind per 32-bit lane
  int needs_scalar;  // lane mask: a value outside the vector path's range
};

// The classification of eight values (rock.cpp's classify, lane by lane).
QUORVEN_AVX2_INLINE Classified classify(__m256 g0, __m256 g1, __m256 g2) {
  const Zones z = zones(g0, g1, g2);
  // fmod(g0, 40) > 0.1 picks the main band from g1, else the resource band from g2.
  const __m256 m0 = _mm256_andnot_ps(_mm256_set1_ps(-0.0f), g0);
  const __m256 main_band = _mm256_and_ps(_mm256_cmp_ps(mod40(m0), _mm256_set1_ps(0.1f), _CMP_GT_OQ),
                                         _mm256_cmp_ps(g0, _mm256_setzero_ps(), _CMP_GT_OQ));
  const __m256 band = _mm256_blendv_ps(g2, g1, main_band);
  __m256i kind = band_kind(band_number(band), _mm256_castps_si256(main_band));
  kind = _mm256_blendv_epi8(kind, _mm256_set1_epi32(1), _mm256_castps_si256(z.passage));
  kind = _mm256_andnot_si256(_mm256_castps_si256(z.seam), kind);
  const __m256 out_of_range = _mm256_or_ps(_mm256_cmp_ps(m0, _mm256_set1_ps(0x1p23f), _CMP_NLT_UQ),
                                           _mm256_cmp_ps(band, _mm256_set1_ps(band_number_limit), _CMP_GE_OQ));
  return {kind, _mm256_movemask_ps(out_of_range)};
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
