#pragma once
// A deterministic fractal value field over the u32 tile grid, built for one
// region at a time by midpoint subdivision. The random offsets depend only on
// coarse cell coordinates, so overlapping regions agree on shared tiles; this
// is what lets chunks generated alone join without seams.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/isa.h"
#include "world/geology.h"

// Stops the process naming the first coordinate of (tx, ty) outside the
// region (x, y, w, h) and the range it should be in.
[[noreturn]] void fail_outside_region(std::uint32_t tx, std::uint32_t ty, std::uint32_t x, std::uint32_t y,
                                      std::uint32_t w, std::uint32_t h);

// Stops unless tile (tx, ty) lies in the region (x, y, w, h); coordinates
// wrap, so a tile left of or below the region is outside too.
inline void check_in_region(std::uint32_t tx, std::uint32_t ty, std::uint32_t x, std::uint32_t y, std::uint32_t w,
                            std::uint32_t h) {
  if (tx - x >= w || ty - y >= h) [[unlikely]]
    fail_outside_region(tx, ty, x, y, w, h);
}

// Index of tile (tx, ty) in the row-major region (x, y, w, h), checked.
[[nodiscard]] inline std::size_t region_index(std::uint32_t tx, std::uint32_t ty, std::uint32_t x, std::uint32_t y,
                                              std::uint32_t w, std::uint32_t h) {
  check_in_region(tx, ty, x, y, w, h);
  return std::size_t{ty - y} * w + (tx - x);
}

// A built field, read in place. Values sit four floats apart: components 0, 1
// and 2 and a pad that keeps each value in one 16-byte slot.
struct NoiseField {
  const float* values;
  std::uint32_t x, y, w, h;

  [[nodiscard]] std::size_t xy_to_idx(std::uint32_t tx, std::uint32_t ty) const {
    return region_index(tx, ty, x, y, w, h);
  }
  void check_contains(std::uint32_t tx, std::uint32_t ty) const { check_in_region(tx, ty, x, y, w, h); }
  Geology at(std::size_t index) const { return {values[4 * index], values[4 * index + 1], values[4 * index + 2]}; }
};

// Storage reused from build to build; once it has grown to the largest region
// asked for, building a field allocates nothing.
struct NoiseScratch {
  std::vector<float> buffers[2];
};

// Builds the field for amplitudes (finest level first) over a region that
// contains (x, y, w, h). The result lives in scratch until its next build.
NoiseField build_noise(std::span<const float> amplitudes, std::uint32_t x, std::uint32_t y, std::uint32_t w,
                       std::uint32_t h, NoiseScratch& scratch, Isa isa = best_isa());

// A field that owns its values.
class Noise {
 public:
  Noise(std::span<const float> amplitudes, std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h);

  [[nodiscard]] std::size_t xy_to_idx(std::uint32_t tx, std::uint32_t ty) const {
    return region_index(tx, ty, x_, y_, w_, h_);
  }
  const std::vector<Geology>& values() const { return values_; }
  std::uint32_t x() const { return x_; }
  std::uint32_t y() const { return y_; }
  std::uint32_t w() const { return w_; }
  std::uint32_t h() const { return h_; }

 private:
  std::vector<Geology> values_;
  std::uint32_t x_, y_, w_, h_;
};
