#pragma once
// The classification arithmetic on 512-bit registers, sixteen values per
// vector, for processors with AVX-512, with lane masks in mask registers.
// Every helper matches its scalar counterpart in rock.h bit for bit on the
// inputs it is documented for.
#include "base/isa.h"
#include "world/rock_simd.h"

#if QUORVEN_HAS_AVX2_PATH
#include <immintrin.h>

// GCC 12 takes the undefined source that its 512-bit intrinsics pass along
// for unused lanes for a read of an uninitialised value.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
namespace simd512 {

constexpr int truncate = _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC;
constexpr int nearest = _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC;

QUORVEN_AVX512_INLINE __m512 magnitude(__m512 v) {
  return _mm512_castsi512_ps(_mm512_and_si512(_mm512_castps_si512(v), _mm512_set1_epi32(0x7fffffff)));
}

// |fmod(m, 40)| for 0 <= m < 2^23. The quotient from the rounded reciprocal
// is off by at most one; every product and difference is exact, so one fold
// each way, only in the lanes that need it, gives the exact remainder.
QUORVEN_AVX512_INLINE __m512 mod40(__m512 m) {
  const __m512 forty = _mm512_set1_ps(40.0f);
  const __m512 q = _mm512_roundscale_ps(_mm512_mul_ps(m, _mm512_set1_ps(0.025f)), truncate);
  __m512 r = _mm512_sub_ps(m, _mm512_mul_ps(q, forty));
  r = _mm512_mask_add_ps(r, _mm512_cmp_ps_mask(r, _mm512_setzero_ps(), _CMP_LT_OQ), r, forty);
  return _mm512_mask_sub_ps(r, _mm512_cmp_ps_mask(r, forty, _CMP_GE_OQ), r, forty);
}

// The kind of band number n: 4 + n mod 20 in the main band, 24 + n mod 4 in
// the resource band; n / 20 as (n * 52429) >> 20, exact below 2^16.
QUORVEN_AVX512_INLINE __m512i band_kind(__m512i n, __mmask16 main_band) {
  const __m512i q = _mm512_srli_epi32(_mm512_mullo_epi32(n, _mm512_set1_epi32(52429)), 20);
  const __m512i mod20 = _mm512_sub_epi32(n, _mm512_mullo_epi32(q, _mm512_set1_epi32(20)));
  const __m512i mod4 = _mm512_and_si512(n, _mm512_set1_epi32(3));
  return _mm512_mask_blend_epi32(main_band, _mm512_add_epi32(mod4, _mm512_set1_epi32(24)),
                                 _mm512_add_epi32(mod20, _mm512_set1_epi32(4)));
}

QUORVEN_AVX512_INLINE __m512 residual_squared(__m512 v) {
  const __m512 e = _mm512_sub_ps(v, _mm512_roundscale_ps(v, nearest));
  return _mm512_mul_ps(e, e);
}

// simd::band_number, exact below simd::band_number_limit.
QUORVEN_AVX512_INLINE __m512i band_number(__m512 v) {
  const __m512 nudge = _mm512_set1_ps(0.49999997f);
  const __m512 u = _mm512_max_ps(v, _mm512_setzero_ps());  // max gives its second operand for NaN
  const __m512i whole = _mm512_cvttps_epi32(_mm512_add_ps(u, nudge));
  const __m512i tenths = _mm512_cvttps_epi32(_mm512_add_ps(_mm512_mul_ps(u, _mm512_set1_ps(10.0f)), nudge));
  return _mm512_add_epi32(whole, _mm512_and_si512(tenths, _mm512_set1_epi32(1)));
}

// simd::zones, as lane masks.
struct Zones {
  __mmask16 seam, passage;
};
QUORVEN_AVX512_INLINE Zones zones(__m512 g0, __m512 g1, __m512 g2) {
  const __m512 fifth = _mm512_set1_ps(0.2f), tenth = _mm512_set1_ps(0.1f);
  const __m512 a0 = residual_squared(g0), a1 = residual_squared(_mm512_sub_ps(g0, tenth)),
               a2 = residual_squared(_mm512_sub_ps(g0, fifth));
  const __m512 b0 = residual_squared(g1), b1 = residual_squared(_mm512_sub_ps(g1, tenth)),
               b2 = residual_squared(_mm512_sub_ps(g1, fifth));
  const __m512 c0 = residual_squared(g2), c1 = residual_squared(_mm512_sub_ps(g2, tenth)),
               c2 = residual_squared(_mm512_sub_ps(g2, fifth));
  const __m512 d0 = _mm512_add_ps(_mm512_add_ps(a2, b2), c2);
  const __m512 d1 = _mm512_add_ps(_mm512_add_ps(a0, b0), c1);
  const __m512 d2 = _mm512_add_ps(_mm512_add_ps(a0, b1), c0);
  const __m512 d3 = _mm512_add_ps(_mm512_add_ps(a1, b0), c0);
  const __m512 largest = _mm512_set1_ps(3.40282347e38f);
  __m512 best = _mm512_min_ps(d0, largest);
  __m512 second = largest;
  second = _mm512_min_ps(_mm512_max_ps(best, d1), second);
  best = _mm512_min_ps(d1, best);
  second = _mm512_min_ps(_mm512_max_ps(best, d2), second);
  best = _mm512_min_ps(d2, best);
  second = _mm512_min_ps(_mm512_max_ps(best, d3), second);
  best = _mm512_min_ps(d3, best);
  return {_mm512_cmp_ps_mask(magnitude(g0), _mm512_set1_ps(0.03f), _CMP_LT_OQ),
          _mm512_cmp_ps_mask(_mm512_sub_ps(second, best), _mm512_set1_ps(0.03f), _CMP_LT_OQ)};
}

// simd::open_lanes, sixteen values.
QUORVEN_AVX512_INLINE __mmask16 open_lanes(__m512 g0, __m512 g1, __m512 g2) {
  const Zones z = zones(g0, g1, g2);
  return static_cast<__mmask16>(z.passage & ~z.seam);
}

struct Classified {
  __m512i kinds;           // one kind per 32-bit lane
  __mmask16 needs_scalar;  // a value outside the vector path's range
};

// simd::classify, sixteen values.
QUORVEN_AVX512_INLINE Classified classify(__m512 g0, __m512 g1, __m512 g2) {
  const Zones z = zones(g0, g1, g2);
  const __m512 m0 = magnitude(g0);
  const __mmask16 main_band = _mm512_cmp_ps_mask(mod40(m0), _mm512_set1_ps(0.1f), _CMP_GT_OQ) &
                              _mm512_cmp_ps_mask(g0, _mm512_setzero_ps(), _CMP_GT_OQ);
  const __m512 band = _mm512_mask_blend_ps(main_band, g2, g1);
  __m512i kind = band_kind(band_number(band), main_band);
  kind = _mm512_mask_blend_epi32(z.passage, kind, _mm512_set1_epi32(1));
  kind = _mm512_maskz_mov_epi32(static_cast<__mmask16>(~z.seam), kind);
  const __mmask16 out_of_range = _mm512_cmp_ps_mask(m0, _mm512_set1_ps(0x1p23f), _CMP_NLT_UQ) |
                                 _mm512_cmp_ps_mask(band, _mm512_set1_ps(simd::band_number_limit), _CMP_GE_OQ);
  return {kind, out_of_range};
}

// Sixteen values given as four registers of four (four floats each:
// components 0, 1, 2 and a pad) split into one vector per component, in order.
struct Components {
  __m512 g0, g1, g2;
};
QUORVEN_AVX512_INLINE __m512 component(__m512 v0, __m512 v1, __m512 v2, __m512 v3, int c) {
  // Component c of values 0-7 from the first pair of registers, 8-15 from the second.
  const __m512i index = _mm512_add_epi32(_mm512_setr_epi32(0, 4, 8, 12, 16, 20, 24, 28, 0, 4, 8, 12, 16, 20, 24, 28),
                                         _mm512_set1_epi32(c));
  return _mm512_shuffle_f32x4(_mm512_permutex2var_ps(v0, index, v1), _mm512_permutex2var_ps(v2, index, v3),
                              _MM_SHUFFLE(1, 0, 1, 0));
}
QUORVEN_AVX512_INLINE Components components(__m512 v0, __m512 v1, __m512 v2, __m512 v3) {
  return {component(v0, v1, v2, v3, 0), component(v0, v1, v2, v3, 1), component(v0, v1, v2, v3, 2)};
}
// Sixteen consecutive values.
QUORVEN_AVX512_INLINE Components load16(const float* p) {
  return components(_mm512_loadu_ps(p), _mm512_loadu_ps(p + 16), _mm512_loadu_ps(p + 32), _mm512_loadu_ps(p + 48));
}
// Two values at p and two at q as one register of four.
QUORVEN_AVX512_INLINE __m512 two_and_two(const float* p, const float* q) {
  return _mm512_castpd_ps(
      _mm512_insertf64x4(_mm512_castpd256_pd512(_mm256_loadu_pd(reinterpret_cast<const double*>(p))),
                         _mm256_loadu_pd(reinterpret_cast<const double*>(q)), 1));
}

}  // namespace simd512
#pragma GCC diagnostic pop
#endif
