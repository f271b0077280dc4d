#pragma once
// The value type of the noise field: three single-precision components. All
// arithmetic is single precision and grouped exactly as written, since every
// chunk must come out bit-identical on every machine.
#include <array>
#include <cstdint>

struct Geology {
  float g0 = 0.0f;
  float g1 = 0.0f;
  float g2 = 0.0f;

  friend constexpr Geology operator+(Geology a, Geology b) { return {a.g0 + b.g0, a.g1 + b.g1, a.g2 + b.g2}; }
  friend constexpr Geology operator*(Geology a, float k) { return {a.g0 * k, a.g1 * k, a.g2 * k}; }
  friend constexpr bool operator==(Geology a, Geology b) = default;
};

// The noise field's cell generator: a 32-bit linear congruential generator
// seeded from coarse cell coordinates alone, so every region and level that
// touches a cell draws the same numbers for it.
struct CellGenerator {
  static constexpr std::uint32_t multiplier = 234527361u;
  static constexpr std::uint32_t row_factor = 1777777777u;

  std::uint32_t s;

  static constexpr CellGenerator for_cell(std::uint32_t cx, std::uint32_t cy) { return {cx + row_factor * cy}; }
  constexpr std::uint32_t next() {
    s = s * multiplier + 1u;
    return s;
  }
  // The draw as an offset in [0, 1]: nearest float of s, scaled by 2^-32.
  constexpr float offset() { return static_cast<float>(next()) * 0x1p-32f; }
  // One draw per component, in component order.
  constexpr Geology geology() {
    const float a = offset();
    const float b = offset();
    const float c = offset();
    return {a, b, c};
  }
};

// The four lattices that cut the world into geology zones, in list order.
inline constexpr std::array<Geology, 4> geology_offsets{{
    {0.2f, 0.2f, 0.2f},
    {0.0f, 0.0f, 0.1f},
    {0.0f, 0.1f, 0.0f},
    {0.1f, 0.0f, 0.0f},
}};

// Squared distance from g - o to the nearest integer lattice point.
float lattice_distance(Geology g, Geology o);

struct Nearest {
  // Index into geology_offsets, or geology_offsets.size() when no distance was
  // below the largest finite float (only possible for non-finite values).
  std::uint32_t index;
  float smallest;
  // The smallest distance among the other entries.
  float second;
};

Nearest nearest(Geology g);
