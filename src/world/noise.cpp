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

using LevelJob = NoiseScratch::Job;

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
// The draws to the nearest float: both 16-bit halves convert exactly, so the
// one rounding happens in the sum.
KERNEL_INLINE __m256 draw_floats(__m256i s) {
  const __m256 hi = _mm256_cvtepi32_ps(_mm256_srli_epi32(s, 16));
  const __m256 lo = _mm256_cvtepi32_ps(_mm256_and_si256(s, _mm256_set1_epi32(0xffff)));
  return _mm256_add_ps(_mm256_mul_ps(hi, _mm256_set1_ps(65536.0f)), lo);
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

// The fine row over the coarse row `own`, whose other coarse row is `other`
// (values i .. i + 2 in lanes 0-11 of each).
template <bool folded>
QUORVEN_AVX512_INLINE __m512 fine_row(__m512 own, __m512 other, __m512i s, __m512 a) {
  const __m512 self = _mm512_shuffle_f32x4(own, own, self_lanes);
  const __m512 sides =
      _mm512_add_ps(_mm512_shuffle_f32x4(own, own, along_lanes), _mm512_shuffle_f32x4(other, other, self_lanes));
  const __m512 blend =
      _mm512_mul_ps(_mm512_add_ps(_mm512_mul_ps(self, _mm512_set1_ps(2.0f)), sides), _mm512_set1_ps(0.25f));
  return _mm512_add_ps(blend, scaled_offsets<folded>(s, a));
}

// Eight constants for each cell of a pair.
QUORVEN_AVX512_INLINE __m512i pair_of(const std::uint32_t* lanes) {
  return _mm512_broadcast_i64x4(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(lanes)));
}

template <bool folded>
QUORVEN_AVX512 void fill_block(const LevelJob& job, __m512 a) {
  // Draw states of a pair of cells: [cell i | cell i + 1] for the lower and
  // the upper fine row.
  const __m512i mul_lo = pair_of(draw_constants.mul), mul_hi = pair_of(draw_constants.mul + 8);
  const __m512i row_lo = pair_of(draw_constants.row), row_hi = pair_of(draw_constants.row + 8);
  // The second cell of a pair is one seed further: one more step of mul.
  const __m512i second = _mm512_inserti64x4(_mm512_setzero_si512(), _mm256_set1_epi32(-1), 1);
  const __m512i seed = _mm512_set1_epi32(static_cast<int>(job.xc + CellGenerator::row_factor * job.yc));
  __m512i first_lo = _mm512_add_epi32(_mm512_mullo_epi32(seed, mul_lo), pair_of(draw_constants.add));
  __m512i first_hi = _mm512_add_epi32(_mm512_mullo_epi32(seed, mul_hi), pair_of(draw_constants.add + 8));
  first_lo = _mm512_add_epi32(first_lo, _mm512_and_si512(mul_lo, second));
  first_hi = _mm512_add_epi32(first_hi, _mm512_and_si512(mul_hi, second));
  const __m512i pair_lo = _mm512_add_epi32(mul_lo, mul_lo), pair_hi = _mm512_add_epi32(mul_hi, mul_hi);
  const std::size_t coarse_row = std::size_t{job.coarse_w} * slot, fine_row_floats = std::size_t{job.fine_w} * slot;
  const float* c0 = job.coarse;
  float* f0 = job.fine;
  for (std::uint32_t j = 0; j < job.cells_y; ++j, c0 += coarse_row, f0 += 2 * fine_row_floats) {
    __m512i s_lo = first_lo, s_hi = first_hi;
    std::uint32_t i = 0;
    // Three coarse values per pair; masked loads never touch a fourth.
    for (; i + 2 <= job.cells_x; i += 2) {
      const __m512 top = _mm512_maskz_loadu_ps(0x0fff, c0 + i * slot);
      const __m512 bottom = _mm512_maskz_loadu_ps(0x0fff, c0 + coarse_row + i * slot);
      _mm512_storeu_ps(f0 + 2 * i * slot, fine_row<folded>(top, bottom, s_lo, a));
      _mm512_storeu_ps(f0 + fine_row_floats + 2 * i * slot, fine_row<folded>(bottom, top, s_hi, a));
      s_lo = _mm512_add_epi32(s_lo, pair_lo);
      s_hi = _mm512_add_epi32(s_hi, pair_hi);
    }
    if (i < job.cells_x) {  // a last cell alone: the first half of a pair
      const __m512 top = _mm512_maskz_loadu_ps(0x00ff, c0 + i * slot);
      const __m512 bottom = _mm512_maskz_loadu_ps(0x00ff, c0 + coarse_row + i * slot);
      _mm512_mask_storeu_ps(f0 + 2 * i * slot, 0x00ff, fine_row<folded>(top, bottom, s_lo, a));
      _mm512_mask_storeu_ps(f0 + fine_row_floats + 2 * i * slot, 0x00ff, fine_row<folded>(bottom, top, s_hi, a));
    }
    first_lo = _mm512_add_epi32(first_lo, row_lo);
    first_hi = _mm512_add_epi32(first_hi, row_hi);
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
}  // namespace avx512
#pragma GCC diagnostic pop
#endif

void fill_levels(std::span<const LevelJob> jobs, Isa isa) {
  switch (isa) {
#if QUORVEN_HAS_AVX2_PATH
    case Isa::Avx2: return avx2::fill_levels(jobs.data(), jobs.size());
    case Isa::Avx512: return avx512::fill_levels(jobs.data(), jobs.size());
#endif
    default:
      for (const LevelJob& job : jobs) fill_level_scalar(job);
  }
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
  // Plan the regions from the finest level down; the coarse request of each
  // level is the next level's region.
  auto& levels = scratch.levels;
  levels.clear();
  std::size_t largest = 0;
  for (std::size_t k = 0;; ++k) {
    if (k == amplitudes.size() || x == 0 || y == 0 || overflows(x, w) || overflows(y, h)) {
      levels.push_back({x, y, w, h});
      largest = std::max(largest, std::size_t{w} * h);
      break;
    }
    const std::uint32_t fx = (x - 1) | 1;
    const std::uint32_t fy = (y - 1) | 1;
    const std::uint32_t fw = ((x + w) | 1) - fx;
    const std::uint32_t fh = ((y + h) | 1) - fy;
    levels.push_back({fx, fy, fw, fh});
    largest = std::max(largest, std::size_t{fw} * fh);
    x = (x - 1) >> 1;
    y = (y - 1) >> 1;
    w = fw / 2 + 1;
    h = fh / 2 + 1;
  }
  for (auto& buffer : scratch.buffers) {
    if (buffer.size() < largest * slot) buffer.resize(largest * slot);
  }

  // The base is all zero; every other level is built from the one below it,
  // alternating between the two buffers.
  std::size_t current = (levels.size() - 1) % 2;
  std::fill_n(scratch.buffers[current].begin(), std::size_t{levels.back().w} * levels.back().h * slot, 0.0f);
  auto& jobs = scratch.jobs;
  jobs.clear();
  for (std::size_t k = levels.size() - 1; k-- > 0;) {
    const auto& fine = levels[k];
    const auto& coarse = levels[k + 1];
    const std::uint32_t xc = fine.x >> 1;  // (x - 1) >> 1 of this level's request
    const std::uint32_t yc = fine.y >> 1;
    const std::uint32_t cells_x = fine.w / 2;
    const std::uint32_t cells_y = fine.h / 2;
    if (cells_x == 0 || cells_y == 0) {  // an empty request: nothing to blend
      current ^= 1;
      continue;
    }
    // Every coarse read and fine write of this level lies between these corners.
    const std::size_t c_first = region_index(xc, yc, coarse.x, coarse.y, coarse.w, coarse.h);
    check_in_region(xc + cells_x, yc + cells_y, coarse.x, coarse.y, coarse.w, coarse.h);
    check_in_region(2 * xc + 1, 2 * yc + 1, fine.x, fine.y, fine.w, fine.h);
    check_in_region(2 * (xc + cells_x - 1) + 2, 2 * (yc + cells_y - 1) + 2, fine.x, fine.y, fine.w, fine.h);
    jobs.push_back({scratch.buffers[current].data() + c_first * slot, scratch.buffers[current ^ 1].data(), coarse.w,
                    fine.w, xc, yc, cells_x, cells_y, amplitudes[k]});
    current ^= 1;
  }
  fill_levels(jobs, usable_isa(isa));
  const auto& top = levels.front();
  return {scratch.buffers[current].data(), top.x, top.y, top.w, top.h};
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
