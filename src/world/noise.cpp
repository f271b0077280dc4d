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

namespace avx512 {
#define KERNEL QUORVEN_AVX512
#define KERNEL_INLINE QUORVEN_AVX512_INLINE
KERNEL_INLINE __m256 draw_floats(__m256i s) { return _mm256_cvtepu32_ps(s); }
#include "noise_kernels.inc"
#undef KERNEL
#undef KERNEL_INLINE
}  // namespace avx512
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
