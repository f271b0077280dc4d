#pragma once
// The classification of a noise value into a tile kind, and the exact inline
// replacements for the library's round and fmod that it runs on. They are
// bit-identical to the library functions (round half away from zero, fmod with
// the sign of the dividend) but cost a few instructions instead of a call.
#include <cmath>
#include <cstdint>
#include <limits>

#include "base/isa.h"
#include "world/geology.h"
#include "world/mineral.h"

namespace exact {

// Truncation of a non-negative float; values from 2^23 up (and NaN) are
// already integral and pass through.
inline float trunc_nonnegative(float m) { return m < 0x1p23f ? static_cast<float>(static_cast<std::int32_t>(m)) : m; }

// round(): halves away from zero, the sign of zero kept.
inline float round(float v) {
  const float m = std::fabs(v);
  const float t = trunc_nonnegative(m);
  return std::copysign(m - t >= 0.5f ? t + 1.0f : t, v);
}

// fmod(a, 2): exact for every float.
inline float fmod2(float a) {
  const float m = std::fabs(a);
  return std::copysign(m - 2.0f * trunc_nonnegative(m * 0.5f), a);
}

// fmod(a, 40) for |a| from 2^23 up (whole numbers), infinities and NaN.
float fmod40_wide(float a);

// fmod(a, 40): exact for every float. Below 2^23 the quotient from the rounded
// reciprocal is off by at most one, and every product and difference is
// exact, so one fold each way gives the exact remainder.
inline float fmod40(float a) {
  const float m = std::fabs(a);
  if (!(m < 0x1p23f)) return fmod40_wide(a);
  const float q = trunc_nonnegative(m * 0.025f);
  float r = m - q * 40.0f;
  if (r < 0.0f) r += 40.0f;
  if (r >= 40.0f) r -= 40.0f;
  return std::copysign(r, a);
}

// Float to u32 without undefined behaviour: negative and NaN give 0, values
// beyond the range give the maximum.
inline std::uint32_t to_u32_saturating(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 0x1p32f) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(v);
}

}  // namespace exact

// Thresholds of the classification, as single-precision constants.
inline constexpr float seam_width = 0.03f;
inline constexpr float passage_width = 0.03f;
inline constexpr float resource_band = 0.1f;

// The band number of a component: round(v) + fmod(round(10 v), 2), as unsigned.
inline std::uint32_t band_number(float v) {
  return exact::to_u32_saturating(exact::round(v) + exact::fmod2(exact::round(10.0f * v)));
}

Mineral classify(Geology g);

// Classifies count values stored four floats apart (components 0, 1, 2 and a
// pad), as the noise field lays them out.
void classify_run(const float* values, std::uint32_t count, Mineral* out, Isa isa = best_isa());

// The same for at most 32 values; returns their solid flags, bit i for value i.
std::uint32_t classify_span(const float* values, std::uint32_t count, Mineral* out, Isa isa = best_isa());
