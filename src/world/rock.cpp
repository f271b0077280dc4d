/*
 * Turns noise values into tile kinds, singly, in runs, or in short spans that also report which
 * tiles are solid. classify holds the scalar rule, and the scalar branches of classify_run and
 * classify_span apply it value by value. Both pick their path through usable_isa, and the two
 * vector paths come from one kernel source included twice under different macros.
 */
#include "world/rock.h"

#include <bit>

#include "base/fail.h"
#include "world/rock_simd.h"

namespace exact {

float fmod40_wide(float a) {
  if (!std::isfinite(a)) return std::numeric_limits<float>::quiet_NaN();
  // |a| = M * 2^E with E >= 0; 2^E mod 40 runs 1, 2, 4 and then cycles
  // through 8, 16, 32, 24.
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(a);
  const std::uint32_t mantissa = (bits & 0x7fffffu) | 0x800000u;
  // 150 is the exponent bias 127 plus 23 fraction bits, which makes the mantissa a whole number;
  // below 2^23 this would wrap. For 2^25 it is 2, giving 8 * 4 mod 40 = 32.
  const std::uint32_t exponent = ((bits >> 23) & 0xffu) - 150u;
  constexpr std::uint32_t low_powers[3] = {1, 2, 4};
  constexpr std::uint32_t cycle[4] = {8, 16, 32, 24};
  const std::uint32_t power = exponent < 3 ? low_powers[exponent] : cycle[(exponent - 3) % 4];
  const std::uint32_t r = (mantissa % 40u) * power % 40u;
  return std::copysign(static_cast<float>(r), a);
}

}  // namespace exact

Mineral classify(Geology g) {
  // Tested before passages, so a tile that is both becomes oob.
  if (std::fabs(g.g0) < seam_width) return minerals::oob;
  const Nearest n = nearest(g);
  if (n.second - n.smallest < passage_width) return minerals::empty;
  // The remainder keeps the sign of g0, so a negative g0 takes the resource band, as does 40.05
  // with its remainder near 0.05.
  if (exact::fmod40(g.g0) > resource_band) return static_cast<Mineral>(minerals::rock0 + band_number(g.g1) % 20u);
  return static_cast<Mineral>(minerals::resource8 + band_number(g.g2) % 4u);
}

#if QUORVEN_HAS_AVX2_PATH
namespace simd {
// The vector compare is a strict greater-than, so the just_below entries stand for >= tests. The
// 24 has to agree with minerals::resource8.
constexpr Limits limits = {bits_of(0.0f),
                           bits_of(resource_band),
                           bits_of(seam_width),
                           bits_of(passage_width),
                           bits_of(just_below(0x1p23f)),
                           bits_of(just_below(band_number_limit)),
                           bits_of(3.40282347e38f),
                           lanes_of(24)};
}  // namespace simd
#endif

namespace {

std::uint32_t classify_span_scalar(const float* values, std::uint32_t count, Mineral* out) {
  std::uint32_t solid_bits = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    out[i] = classify({values[4 * i], values[4 * i + 1], values[4 * i + 2]});
    // Only empty leaves its bit clear; a seam's oob counts as solid.
    solid_bits |= static_cast<std::uint32_t>(out[i] != minerals::empty) << i;
  }
  return solid_bits;
}

#if QUORVEN_HAS_AVX2_PATH
namespace avx2 {
#define KERNEL QUORVEN_AVX2
#define KERNEL_INLINE QUORVEN_AVX2_INLINE
#include "rock_kernels.inc"
#undef KERNEL
#undef KERNEL_INLINE
}  // namespace avx2

namespace avx512 {
#define KERNEL QUORVEN_AVX512
#define KERNEL_INLINE QUORVEN_AVX512_INLINE
#include "rock_kernels.inc"
#undef KERNEL
#undef KERNEL_INLINE
}  // namespace avx512
#endif

}  // namespace

std::uint32_t classify_span(const float* values, std::uint32_t count, Mineral* out, Isa isa) {
  // Each value needs its own bit in the 32-bit result.
  if (count > 32) fail_index(count, 33);
  switch (usable_isa(isa)) {
#if QUORVEN_HAS_AVX2_PATH
    case Isa::Avx2: return avx2::classify_span(values, count, out);
    case Isa::Avx512: return avx512::classify_span(values, count, out);
#endif
    default: return classify_span_scalar(values, count, out);
  }
}

void classify_run(const float* values, std::uint32_t count, Mineral* out, Isa isa) {
  switch (usable_isa(isa)) {
#if QUORVEN_HAS_AVX2_PATH
    case Isa::Avx2: return avx2::classify_run(values, count, out);
    case Isa::Avx512: return avx512::classify_run(values, count, out);
#endif
    default:
      for (std::uint32_t i = 0; i < count; ++i) {
        out[i] = classify({values[4 * i], values[4 * i + 1], values[4 * i + 2]});
      }
  }
}
