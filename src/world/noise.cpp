#include "world/noise.h"

#include <algorithm>
#include <string>

#include "base/fail.h"

#if QUORVEN_HAS_AVX2_PATH
#include <immintrin.h>
#endif

namespace {

constexpr std::uint32_t slot = 4;  // floats per value

bool overflows(std::uint32_t start, std::uint32_t length) { return std::uint64_t{start} + length > UINT32_MAX; }

// One level's work: every coarse cell of a cells_x by cells_y block, whose
// first cell (xc, yc) has its corner value at coarse[0] and its first fine
// value at fine[0]; rows of the two fields are coarse_w and fine_w values long.
struct LevelJob {
  const float* coarse;
  float* fine;
  std::uint32_t coarse_w, fine_w;
  std::uint32_t xc, yc, cells_x, cells_y;
  float a;
};

// Each level halves the region's corner, so after 32 levels it is at 0 and
// the base ends the chain whatever the amplitude list's length.
constexpr std::size_t max_levels = 33;

// The coarse end of a field. Once a level's request is 3 x 3 values it stays
// so: the level's region is the 4 x 4 values (2 x 2 cells) around it, and its
// request of the level below is 3 x 3 again. A run of such levels is planned
// by a short recurrence and, on the vector paths, passed from one level to the
// next in registers.
struct Tail {
  // Request corners, finest level first: level t asks for the 3 x 3 values at
  // (x[t], y[t]), and its cells start at (x[t + 1], y[t + 1]), the request of
  // the level below; entry count is the all-zero base's.
  std::uint32_t x[max_levels + 1], y[max_levels + 1];
  const float* a;  // the amplitudes, finest tail level first
  std::size_t count;
};

// Where a tail level's cells start in the region of the level below: the
// base is its request itself; a tail level's region starts at the odd corner
// at or before its request.
inline std::uint32_t corner_in_coarse(const Tail& tail, std::size_t t, std::uint32_t c) {
  return t + 1 < tail.count ? (~c & 1u) : 0u;
}

Geology value_at(const float* p) { return {p[0], p[1], p[2]}; }

void put_value(float* p, Geology g) {
  p[0] = g.g0;
  p[1] = g.g1;
  p[2] = g.g2;
}

// One coarse cell: blends its four corners into the four fine values it stands
// over and adds twelve draws, fine values in order, components in order.
void fill_cell(const float* c0, const float* c1, float* f0, float* f1, std::uint32_t seed, float a) {
  CellGenerator gen{seed};
  const Geology c00 = value_at(c0), c10 = value_at(c0 + slot), c01 = value_at(c1), c11 = value_at(c1 + slot);
  put_value(f0, (c00 * 2.0f + (c10 + c01)) * 0.25f + gen.geology() * a);
  put_value(f0 + slot, (c10 * 2.0f + (c00 + c11)) * 0.25f + gen.geology() * a);
  put_value(f1, (c01 * 2.0f + (c00 + c11)) * 0.25f + gen.geology() * a);
  put_value(f1 + slot, (c11 * 2.0f + (c10 + c01)) * 0.25f + gen.geology() * a);
}

void fill_level_scalar(const LevelJob& job) {
  for (std::uint32_t j = 0; j < job.cells_y; ++j) {
    const float* c0 = job.coarse + std::size_t{j} * job.coarse_w * slot;
    const float* c1 = c0 + std::size_t{job.coarse_w} * slot;
    float* f0 = job.fine + std::size_t{2 * j} * job.fine_w * slot;
    float* f1 = f0 + std::size_t{job.fine_w} * slot;
    const std::uint32_t seed_row = job.xc + CellGenerator::row_factor * (job.yc + j);
    for (std::uint32_t i = 0; i < job.cells_x; ++i) {
      fill_cell(c0 + i * slot, c1 + i * slot, f0 + 2 * i * slot, f1 + 2 * i * slot, seed_row + i, job.a);
    }
  }
}

// Tail level t as a level of the field, level first + t, built into buffer
// (first + t) % 2 from the level below.
LevelJob tail_job(const Tail& tail, std::size_t t, std::size_t first, float* const* buffers) {
  const std::size_t k = first + t;
  const std::uint32_t xc = tail.x[t + 1], yc = tail.y[t + 1];
  const std::uint32_t coarse_w = t + 1 < tail.count ? 4 : 3;
  const std::uint32_t dx = corner_in_coarse(tail, t, xc), dy = corner_in_coarse(tail, t, yc);
  return {buffers[(k + 1) % 2] + (dy * coarse_w + dx) * slot, buffers[k % 2], coarse_w, 4, xc, yc, 2, 2, tail.a[t]};
}

#if QUORVEN_HAS_AVX2_PATH
// The twelve draws of a cell are independent once written in closed form:
// draw k is s0 * m^k + (m^(k-1) + ... + 1). Lanes follow the value layout (three
// components and a pad per value); pad lanes draw 0 and are never read. A cell
// one to the right has a seed one higher, which moves draw k by m^k; a cell one
// row up moves it by m^k times the row factor.
struct DrawConstants {
  std::uint32_t mul[16];
  std::uint32_t add[16];
  std::uint32_t row[16];
};

constexpr DrawConstants make_draw_constants() {
  DrawConstants d{};
  std::uint32_t m = 1, b = 0;
  for (std::uint32_t k = 0; k < 12; ++k) {
    m *= CellGenerator::multiplier;
    b = b * CellGenerator::multiplier + 1u;
    const std::uint32_t lane = (k / 3) * slot + k % 3;
    d.mul[lane] = m;
    d.add[lane] = b;
    d.row[lane] = m * CellGenerator::row_factor;
  }
  return d;
}

constexpr DrawConstants draw_constants = make_draw_constants();

QUORVEN_AVX2_INLINE __m256i load_constants(const std::uint32_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

namespace avx2 {
#define KERNEL QUORVEN_AVX2
#define KERNEL_INLINE QUORVEN_AVX2_INLINE
// The draws to the nearest float. Each 16-bit half goes into the mantissa of
// a float whose exponent makes it exact: 2^39 + hi 2^16 and 2^23 + lo. Taking
// 2^39 + 2^23 from the first is exact too, so the one rounding happens in the
// sum hi 2^16 + lo.
KERNEL_INLINE __m256 draw_floats(__m256i s) {
  const __m256i lo = _mm256_blend_epi16(s, _mm256_set1_epi32(0x4b000000), 0xaa);
  const __m256i hi = _mm256_blend_epi16(_mm256_srli_epi32(s, 16), _mm256_set1_epi32(0x53000000), 0xaa);
  return _mm256_add_ps(_mm256_sub_ps(_mm256_castsi256_ps(hi), _mm256_set1_ps(0x1p39f + 0x1p23f)),
                       _mm256_castsi256_ps(lo));
}
#include "noise_kernels.inc"
#undef KERNEL
#undef KERNEL_INLINE
}  // namespace avx2

// Two cells side by side in 512-bit registers: the fine row above a pair
// (four values) is one register, built from the coarse rows around it (three
// values each) by lane moves, with the same operations in the same order as
// the cell-by-cell kernel, lane for lane.
// GCC 12 takes the undefined source that its 512-bit intrinsics pass along
// for unused lanes for a read of an uninitialised value.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
namespace avx512 {
// Lane order of the four values of a fine row over cells i and i + 1, as
// 128-bit picks from the coarse values i, i + 1, i + 2 of a row: itself
// (i, i + 1, i + 1, i + 2) and its neighbour along the row (i + 1, i, i + 2, i + 1).
constexpr int self_lanes = _MM_SHUFFLE(2, 1, 1, 0);
constexpr int along_lanes = _MM_SHUFFLE(1, 2, 0, 1);

template <bool folded>
QUORVEN_AVX512_INLINE __m512 scaled_offsets(__m512i s, __m512 a) {
  const __m512 r = _mm512_cvtepu32_ps(s);
  if constexpr (folded) return _mm512_mul_ps(r, a);
  return _mm512_mul_ps(_mm512_mul_ps(r, _mm512_set1_ps(0x1p-32f)), a);
}

// Eight constants for each cell of a pair.
QUORVEN_AVX512_INLINE __m512i pair_of(const std::uint32_t* lanes) {
  return _mm512_broadcast_i64x4(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(lanes)));
}

// The two fine rows over a pair of cells between coarse rows top and bottom.
// Each fine value adds twice its own corner to the two corners beside it; a
// value and the one above it have the same two, so the upper row's sums are
// the lower row's with the values of each cell swapped. twice_top comes from
// the step below, and twice_bottom goes to the step above.
struct FineRows {
  __m512 lower, upper, twice_bottom;
};
// Where each step waits on the one before (short_chain), the upper sums are
// added beside the lower ones rather than moved from them: one lane move
// more, one step less on the way.
template <bool folded, bool short_chain = false>
QUORVEN_AVX512_INLINE FineRows fine_rows(__m512 top, __m512 twice_top, __m512 bottom, __m512i s_lo, __m512i s_hi,
                                         __m512 a) {
  const __m512 two = _mm512_set1_ps(2.0f), quarter = _mm512_set1_ps(0.25f);
  const __m512 self_bottom = _mm512_shuffle_f32x4(bottom, bottom, self_lanes);
  const __m512 sides_lower = _mm512_add_ps(_mm512_shuffle_f32x4(top, top, along_lanes), self_bottom);
  const __m512 sides_upper = short_chain ? _mm512_add_ps(_mm512_shuffle_f32x4(top, top, self_lanes),
                                                         _mm512_shuffle_f32x4(bottom, bottom, along_lanes))
                                         : _mm512_shuffle_f32x4(sides_lower, sides_lower, _MM_SHUFFLE(2, 3, 0, 1));
  const __m512 twice_bottom = _mm512_mul_ps(self_bottom, two);
  return {
      _mm512_add_ps(_mm512_mul_ps(_mm512_add_ps(twice_top, sides_lower), quarter), scaled_offsets<folded>(s_lo, a)),
      _mm512_add_ps(_mm512_mul_ps(_mm512_add_ps(twice_bottom, sides_upper), quarter), scaled_offsets<folded>(s_hi, a)),
      twice_bottom};
}

QUORVEN_AVX512_INLINE __m512 twice_self(__m512 row) {
  return _mm512_mul_ps(_mm512_shuffle_f32x4(row, row, self_lanes), _mm512_set1_ps(2.0f));
}

// Draw states of the level's first pair of cells: [cell 0 | cell 1] for the
// lower and the upper fine row.
struct PairStates {
  __m512i lo, hi;
};
QUORVEN_AVX512_INLINE PairStates first_states(std::uint32_t xc, std::uint32_t yc) {
  const __m512i mul_lo = pair_of(draw_constants.mul), mul_hi = pair_of(draw_constants.mul + 8);
  // The second cell of a pair is one seed further: one more step of mul.
  const __m512i second = _mm512_inserti64x4(_mm512_setzero_si512(), _mm256_set1_epi32(-1), 1);
  const __m512i seed = _mm512_set1_epi32(static_cast<int>(xc + CellGenerator::row_factor * yc));
  const __m512i lo = _mm512_add_epi32(_mm512_mullo_epi32(seed, mul_lo), pair_of(draw_constants.add));
  const __m512i hi = _mm512_add_epi32(_mm512_mullo_epi32(seed, mul_hi), pair_of(draw_constants.add + 8));
  return {_mm512_add_epi32(lo, _mm512_and_si512(mul_lo, second)),
          _mm512_add_epi32(hi, _mm512_and_si512(mul_hi, second))};
}

// One column of cell pairs, walked upwards so that each coarse row is loaded
// and spread once, as the upper row of one step and the lower of the next.
// Three coarse values per pair, masked loads never touching a fourth; a last
// cell alone (whole false) is the first half of a pair.
template <bool folded, bool whole>
QUORVEN_AVX512_INLINE void fill_column(const float* c, float* f, std::size_t coarse_row, std::size_t fine_row,
                                       std::uint32_t cells_y, PairStates s, __m512 a) {
  constexpr __mmask16 load_mask = whole ? 0x0fff : 0x00ff;
  const __m512i row_lo = pair_of(draw_constants.row), row_hi = pair_of(draw_constants.row + 8);
  __m512 top = _mm512_maskz_loadu_ps(load_mask, c);
  __m512 twice_top = twice_self(top);
  for (std::uint32_t j = 0; j < cells_y; ++j, f += 2 * fine_row) {
    c += coarse_row;
    const __m512 bottom = _mm512_maskz_loadu_ps(load_mask, c);
    const FineRows r = fine_rows<folded>(top, twice_top, bottom, s.lo, s.hi, a);
    if constexpr (whole) {
      _mm512_storeu_ps(f, r.lower);
      _mm512_storeu_ps(f + fine_row, r.upper);
    } else {
      _mm512_mask_storeu_ps(f, 0x00ff, r.lower);
      _mm512_mask_storeu_ps(f + fine_row, 0x00ff, r.upper);
    }
    top = bottom;
    twice_top = r.twice_bottom;
    s.lo = _mm512_add_epi32(s.lo, row_lo);
    s.hi = _mm512_add_epi32(s.hi, row_hi);
  }
}

template <bool folded>
QUORVEN_AVX512_INLINE void fill_block(const LevelJob& job, __m512 a) {
  const __m512i pair_lo = _mm512_add_epi32(pair_of(draw_constants.mul), pair_of(draw_constants.mul)),
                pair_hi = _mm512_add_epi32(pair_of(draw_constants.mul + 8), pair_of(draw_constants.mul + 8));
  const std::size_t coarse_row = std::size_t{job.coarse_w} * slot, fine_row = std::size_t{job.fine_w} * slot;
  PairStates s = first_states(job.xc, job.yc);
  std::uint32_t i = 0;
  for (; i + 2 <= job.cells_x; i += 2) {
    fill_column<folded, true>(job.coarse + i * slot, job.fine + 2 * i * slot, coarse_row, fine_row, job.cells_y, s, a);
    s.lo = _mm512_add_epi32(s.lo, pair_lo);
    s.hi = _mm512_add_epi32(s.hi, pair_hi);
  }
  if (i < job.cells_x) {
    fill_column<folded, false>(job.coarse + i * slot, job.fine + 2 * i * slot, coarse_row, fine_row, job.cells_y, s, a);
  }
}

QUORVEN_AVX512 void fill_levels(const LevelJob* jobs, std::size_t count) {
  for (const LevelJob* job = jobs; job != jobs + count; ++job) {
    const float folded = job->a * 0x1p-32f;
    if (folded * 0x1p32f == job->a) {
      fill_block<true>(*job, _mm512_set1_ps(folded));
    } else {
      fill_block<false>(*job, _mm512_set1_ps(job->a));
    }
  }
}

// A tail level's 4 x 4 values, a row of four values to a register.
struct SmallRegion {
  __m512 row[4];
};

template <bool folded>
QUORVEN_AVX512_INLINE SmallRegion fill_small(const __m512 (&coarse)[3], std::uint32_t xc, std::uint32_t yc, __m512 a) {
  const __m512i row_lo = pair_of(draw_constants.row), row_hi = pair_of(draw_constants.row + 8);
  const PairStates s = first_states(xc, yc);
  const FineRows low = fine_rows<folded, true>(coarse[0], twice_self(coarse[0]), coarse[1], s.lo, s.hi, a);
  const FineRows high = fine_rows<folded, true>(coarse[1], low.twice_bottom, coarse[2], _mm512_add_epi32(s.lo, row_lo),
                                                _mm512_add_epi32(s.hi, row_hi), a);
  return {{low.lower, low.upper, high.lower, high.upper}};
}

// A coarse row for the level above: the row above below if up, from its
// second value on if right.
QUORVEN_AVX512_INLINE __m512 pick_row(__m512 below, __m512 above, __mmask16 up, __mmask16 right) {
  const __m512i row = _mm512_castps_si512(_mm512_mask_blend_ps(up, below, above));
  return _mm512_castsi512_ps(_mm512_mask_blend_epi32(right, row, _mm512_alignr_epi32(row, row, 4)));
}

// The tail, coarsest level first, from the all-zero base; only the finest
// level's values go to out (4 x 4 values, rows four values apart).
QUORVEN_AVX512 void fill_tail(const Tail& tail, float* out) {
  __m512 coarse[3] = {_mm512_setzero_ps(), _mm512_setzero_ps(), _mm512_setzero_ps()};
  SmallRegion level;
  for (std::size_t t = tail.count; t-- > 0;) {
    const std::uint32_t xc = tail.x[t + 1], yc = tail.y[t + 1];
    if (t + 1 < tail.count) {
      // The three rows and values from the cells' corner in the level below.
      // Written out row by row: a loop here leaves the rows in memory.
      const __mmask16 up = corner_in_coarse(tail, t, yc) != 0 ? 0xffff : 0;
      const __mmask16 right = corner_in_coarse(tail, t, xc) != 0 ? 0xffff : 0;
      coarse[0] = pick_row(level.row[0], level.row[1], up, right);
      coarse[1] = pick_row(level.row[1], level.row[2], up, right);
      coarse[2] = pick_row(level.row[2], level.row[3], up, right);
    }
    const float a = tail.a[t], folded = a * 0x1p-32f;
    level = folded * 0x1p32f == a ? fill_small<true>(coarse, xc, yc, _mm512_set1_ps(folded))
                                  : fill_small<false>(coarse, xc, yc, _mm512_set1_ps(a));
  }
  for (std::uint32_t r = 0; r < 4; ++r) _mm512_storeu_ps(out + r * 4 * slot, level.row[r]);
}
}  // namespace avx512
#pragma GCC diagnostic pop
#endif

void fill_tail(const Tail& tail, std::size_t first, float* const* buffers, Isa isa, bool by_level) {
  switch (isa) {
#if QUORVEN_HAS_AVX2_PATH
    case Isa::Avx2: return avx2::fill_tail(tail, buffers[first % 2], by_level);
    case Isa::Avx512: return avx512::fill_tail(tail, buffers[first % 2]);
#endif
    default:
      for (std::size_t t = tail.count; t-- > 0;) fill_level_scalar(tail_job(tail, t, first, buffers));
  }
}

void fill_levels(std::span<const LevelJob> jobs, Isa isa, bool by_level) {
  switch (isa) {
#if QUORVEN_HAS_AVX2_PATH
    case Isa::Avx2: return avx2::fill_levels(jobs.data(), jobs.size(), by_level);
    case Isa::Avx512: return avx512::fill_levels(jobs.data(), jobs.size());
#endif
    default:
      for (const LevelJob& job : jobs) fill_level_scalar(job);
  }
}

// The 256-bit path may hold level k's values times 4^-k. A fine value is
// then the blend 2 c + (s1 + s2) plus the offsets, without the blend's
// quarter, and its draws are multiplied by a 2^-32 4^-k. Every sum and
// product is the plain level's times a power of two, so the same floats come
// out, as long as no value on either side is subnormal or infinite. That
// holds for at most max_scaled_levels levels with every amplitude 0 or in
// [2^-40, 2^40]: a value is then 0 or, being made of non-negative parts, at
// least a quarter of a nonzero part from the level below, and every offset
// is 0 or at least 2^-72, so nothing nonzero falls below 2^-110 scaled or
// not, and nothing grows past 2^46.
constexpr std::size_t max_scaled_levels = 19;

bool scalable(std::span<const float> amplitudes) {
  if (amplitudes.size() > max_scaled_levels) return false;
  return std::all_of(amplitudes.begin(), amplitudes.end(),
                     [](float a) { return a == 0.0f || (a >= 0x1p-40f && a <= 0x1p40f); });
}

}  // namespace

void fail_outside_region(std::uint32_t tx, std::uint32_t ty, std::uint32_t x, std::uint32_t y, std::uint32_t w,
                         std::uint32_t h) {
  if (tx - x >= w) {
    fail("X coordinate " + std::to_string(tx) + " should be in " + std::to_string(x) + ".." +
         std::to_string(std::uint64_t{x} + w));
  }
  fail("Y coordinate " + std::to_string(ty) + " should be in " + std::to_string(y) + ".." +
       std::to_string(std::uint64_t{y} + h));
}

NoiseField build_noise(std::span<const float> amplitudes, std::uint32_t x, std::uint32_t y, std::uint32_t w,
                       std::uint32_t h, NoiseScratch& scratch, Isa isa) {
  // Plan the regions from the finest level down. Each level's region widens
  // its request out to odd corners, and its request of the level below is its
  // cells plus one, so every coarse read and fine write of a level lies inside
  // the two regions by construction. The levels down to the first 3 x 3
  // request are the head; the tail follows.
  const auto ends = [&amplitudes](std::size_t k, std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h) {
    return k == amplitudes.size() || x == 0 || y == 0 || overflows(x, w) || overflows(y, h);
  };
  const auto check_depth = [](std::size_t k) {
    if (k + 1 >= max_levels) [[unlikely]]
      fail_index(k + 1, max_levels);
  };
  struct Region {
    std::uint32_t x, y, w, h;
  };
  Region levels[max_levels + 1];
  std::size_t head = 0;
  std::size_t largest = 0;
  for (; !ends(head, x, y, w, h) && !(w == 3 && h == 3); ++head) {
    check_depth(head);
    const std::uint32_t fx = (x - 1) | 1;
    const std::uint32_t fy = (y - 1) | 1;
    const std::uint32_t fw = ((x + w) | 1) - fx;
    const std::uint32_t fh = ((y + h) | 1) - fy;
    levels[head] = {fx, fy, fw, fh};
    largest = std::max(largest, std::size_t{fw} * fh);
    x = fx >> 1;
    y = fy >> 1;
    w = fw / 2 + 1;
    h = fh / 2 + 1;
  }
  Tail tail;
  tail.a = amplitudes.data() + head;
  tail.count = 0;
  tail.x[0] = x;
  tail.y[0] = y;
  if (w == 3 && h == 3) {
    for (; !ends(head + tail.count, x, y, 3, 3); ++tail.count) {
      check_depth(head + tail.count);
      x = (x - 1) >> 1;
      y = (y - 1) >> 1;
      tail.x[tail.count + 1] = x;
      tail.y[tail.count + 1] = y;
    }
  }
  // The head's coarsest level reads the tail's finest, or the base.
  const Region base{x, y, w, h};
  levels[head] = tail.count > 0 ? Region{2 * tail.x[1] + 1, 2 * tail.y[1] + 1, 4, 4} : base;
  largest = std::max({largest, std::size_t{levels[head].w} * levels[head].h, std::size_t{base.w} * base.h});
  for (auto& buffer : scratch.buffers) {
    if (buffer.size() < largest * slot) buffer.resize(largest * slot);
  }
  float* const buffers[2] = {scratch.buffers[0].data(), scratch.buffers[1].data()};

  // The base is all zero; level k is built into buffer k % 2 from the one
  // below it, coarsest first. A level without cells (an empty request) has
  // nothing to blend.
  std::fill_n(buffers[(head + tail.count) % 2], std::size_t{base.w} * base.h * slot, 0.0f);
  isa = usable_isa(isa);
  const bool by_level = isa == Isa::Avx2 && scalable(amplitudes.first(head + tail.count));
  float scaled[max_scaled_levels];
  if (by_level) {
    float factor = 0x1p-32f;  // 2^-32 4^-k, exact
    for (std::size_t k = 0; k < head + tail.count; ++k, factor *= 0.25f) scaled[k] = amplitudes[k] * factor;
    tail.a = scaled + head;
  }
  if (tail.count > 0) fill_tail(tail, head, buffers, isa, by_level);
  LevelJob jobs[max_levels];
  std::size_t queued = 0;
  for (std::size_t k = head; k-- > 0;) {
    const Region& fine = levels[k];
    const Region& coarse = levels[k + 1];
    const std::uint32_t xc = fine.x >> 1, yc = fine.y >> 1, cells_x = fine.w / 2, cells_y = fine.h / 2;
    if (cells_x == 0 || cells_y == 0) continue;
    const std::size_t first = std::size_t{yc - coarse.y} * coarse.w + (xc - coarse.x);
    jobs[queued++] = {buffers[(k + 1) % 2] + first * slot, buffers[k % 2], coarse.w, fine.w, xc, yc, cells_x, cells_y,
                      by_level ? scaled[k] : amplitudes[k]};
  }
  fill_levels(std::span(jobs, queued), isa, by_level);
  const Region& top = levels[0];
  return {buffers[0], top.x, top.y, top.w, top.h};
}

Noise::Noise(std::span<const float> amplitudes, std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h) {
  thread_local NoiseScratch scratch;
  const NoiseField field = build_noise(amplitudes, x, y, w, h, scratch);
  x_ = field.x;
  y_ = field.y;
  w_ = field.w;
  h_ = field.h;
  values_.resize(std::size_t{w_} * h_);
  for (std::size_t i = 0; i < values_.size(); ++i) values_[i] = field.at(i);
}
