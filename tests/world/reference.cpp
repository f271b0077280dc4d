/*
 * A direct, unoptimised chunk pipeline that serves as the expected result in the tests. Noise is
 * built recursively from coarse to fine, classified into a cave of minerals, then dressed and
 * covered, and each of those last two steps trims one tile from every side. Fields and caves carry
 * their own origin and are read by world coordinate, with reads outside the region throwing
 * instead of returning a wrong tile. The order of random draws and of float additions is part of
 * the result, because tests compare it bit for bit.
 */
#include "reference.h"

#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>

namespace ref {

Geology Field::at(std::uint32_t tx, std::uint32_t ty) const {
  // Unsigned subtraction turns a coordinate left of or below the origin into a huge offset, so one
  // comparison per axis catches both sides. It also keeps regions that wrap past 2^32 readable.
  const std::uint32_t dx = tx - x, dy = ty - y;
  if (dx >= w || dy >= h) throw std::out_of_range("reference field read outside");
  return values.at(std::size_t{dy} * w + dx);
}

Field noise(std::span<const float> amplitudes, std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h) {
  // Summed in 64 bits, as a 32-bit sum would wrap and hide the overflow. A sum of exactly 2^32
  // already counts as over.
  const bool x_over = std::uint64_t{x} + w > 0xffffffffull;
  const bool y_over = std::uint64_t{y} + h > 0xffffffffull;
  // Ends the recursion with zeros over the region as requested, without alignment. Coordinates
  // halve at each level, so small origins end here before the amplitudes run out.
  if (amplitudes.empty() || x == 0 || y == 0 || x_over || y_over) {
    return {std::vector<Geology>(std::size_t{w} * h), x, y, w, h};
  }
  // A coarse cell X fills the fine columns 2X + 1 and 2X + 2, so whole cells start at odd columns.
  // For x = 100 and w = 20, fx is 99, fx_end is 121 and fw is 22.
  const std::uint32_t fx = (x - 1) | 1, fy = (y - 1) | 1;
  const std::uint32_t fx_end = (x + w) | 1, fy_end = (y + h) | 1;
  const std::uint32_t fw = fx_end - fx, fh = fy_end - fy;
  const std::uint32_t xc = (x - 1) >> 1, yc = (y - 1) >> 1;
  // One extra column and row because each cell reads its corners at X and X + 1. In the same
  // example cells 49 to 59 read columns 49 to 60, which is 22 / 2 + 1 = 12. The coarse field may
  // align to a larger region, so it is read by coordinate.
  const Field coarse = noise(amplitudes.subspan(1), xc, yc, fw / 2 + 1, fh / 2 + 1);
  Field fine{std::vector<Geology>(std::size_t{fw} * fh), fx, fy, fw, fh};
  const float a = amplitudes[0];
  auto put = [&](std::uint32_t tx, std::uint32_t ty, Geology v) {
    fine.values.at(std::size_t{ty - fy} * fw + (tx - fx)) = v;
  };
  for (std::uint32_t X = xc; X < (x + w) >> 1; ++X) {
    for (std::uint32_t Y = yc; Y < (y + h) >> 1; ++Y) {
      const Geology c00 = coarse.at(X, Y), c10 = coarse.at(X + 1, Y);
      const Geology c01 = coarse.at(X, Y + 1), c11 = coarse.at(X + 1, Y + 1);
      // Seeded from the cell alone, so a tile gets the same draws whichever region contains it.
      // The arithmetic wraps mod 2^32 by design of the generator.
      std::uint32_t s = X + 1777777777u * Y;
      auto random = [&] {
        Geology r;
        for (float* c : {&r.g0, &r.g1, &r.g2}) {
          // Each call advances the s of the enclosing cell, three steps for g0, g1 and g2 in that
          // order.
          s = s * 234527361u + 1u;
          *c = static_cast<float>(s) * std::ldexp(1.0f, -32);
        }
        return r;
      };
      // The nearest corner weighs one half and its two neighbours a quarter each; the opposite
      // corner is left out. The four statements must keep their order, as each takes the next
      // three draws, and the brackets fix the rounding.
      put(2 * X + 1, 2 * Y + 1, (c00 * 2.0f + (c10 + c01)) * 0.25f + random() * a);
      put(2 * X + 2, 2 * Y + 1, (c10 * 2.0f + (c00 + c11)) * 0.25f + random() * a);
      put(2 * X + 1, 2 * Y + 2, (c01 * 2.0f + (c00 + c11)) * 0.25f + random() * a);
      put(2 * X + 2, 2 * Y + 2, (c11 * 2.0f + (c10 + c01)) * 0.25f + random() * a);
    }
  }
  return fine;
}

// Squared distance with every axis wrapped to the nearest whole number, so only fractions matter:
// a difference of 0.9 counts as -0.1 and adds 0.01.
float distance(Geology g, Geology o) {
  const float d[3] = {g.g0 - o.g0, g.g1 - o.g1, g.g2 - o.g2};
  float e[3];
  for (int i = 0; i < 3; ++i) e[i] = d[i] - std::round(d[i]);
  return (e[0] * e[0] + e[1] * e[1]) + e[2] * e[2];
}

namespace {
// Clamps before the cast, because converting a float outside the target range is undefined in C++.
// NaN and negatives give 0, too large values the maximum.
std::uint32_t to_unsigned(float v) {
  if (std::isnan(v) || v <= 0.0f) return 0;
  if (v >= 4294967296.0f) return 0xffffffffu;
  return static_cast<std::uint32_t>(v);
}
std::uint32_t band(float v) { return to_unsigned(std::round(v) + std::fmod(std::round(10.0f * v), 2.0f)); }
}  // namespace

Mineral classify(Geology g) {
  // Comes first, so an all-zero field becomes kind 0 everywhere.
  if (std::fabs(g.g0) < 0.03f) return 0;
  const Geology offsets[4] = {{0.2f, 0.2f, 0.2f}, {0.0f, 0.0f, 0.1f}, {0.0f, 0.1f, 0.0f}, {0.1f, 0.0f, 0.0f}};
  float best = std::numeric_limits<float>::max();
  int best_index = -1;
  for (int i = 0; i < 4; ++i) {
    const float d = distance(g, offsets[i]);
    if (d < best) best = d, best_index = i;
  }
  float second = std::numeric_limits<float>::max();
  for (int i = 0; i < 4; ++i) {
    const float d = distance(g, offsets[i]);
    if (i != best_index && d < second) second = d;
  }
  // Nearly equal distances to the two closest points leave open space. For (1, 0, 0.05) they are
  // 0.0025 and 0.0125, and the gap of 0.01 gives kind 1. If all distances are NaN, both stay at
  // the maximum and the result is also 1.
  if (second - best < 0.03f) return 1;
  // Yields 4 to 23 here and 24 to 27 below. fmod keeps the sign, so a negative g0 goes to the
  // second group.
  if (std::fmod(g.g0, 40.0f) > 0.1f) return static_cast<Mineral>(4 + band(g.g1) % 20);
  return static_cast<Mineral>(24 + band(g.g2) % 4);
}

Mineral Cave::abs(std::uint32_t tx, std::uint32_t ty) const {
  const std::uint32_t dx = tx - x, dy = ty - y;
  if (dx >= w || dy >= h) throw std::out_of_range("reference cave read outside");
  return tiles.at(std::size_t{dy} * w + dx);
}

std::uint8_t Cave::neighbours(std::uint32_t tx, std::uint32_t ty) const {
  // The first offset ends up in the highest bit: (-1, 1) is 128, (0, 1) is 64, and (1, -1) is 1.
  // Since abs throws outside the cave, the tile must not lie on the border.
  const int order[8][2] = {{-1, 1}, {0, 1}, {1, 1}, {-1, 0}, {1, 0}, {-1, -1}, {0, -1}, {1, -1}};
  std::uint8_t m = 0;
  for (const auto& o : order) {
    m = static_cast<std::uint8_t>(m << 1 | (solid(abs(tx + o[0], ty + o[1])) ? 1 : 0));
  }
  return m;
}

// Maps the solid neighbours of a solid tile to its edge kind. Mask 254, with only (1, -1) open,
// gives 36. Masks not listed fall through to 2, and 255 is among them, so dress keeps fully
// enclosed tiles out of this lookup.
Mineral edge_kind(std::uint8_t mask) {
  static const std::map<int, std::vector<int>> table = [] {
    std::map<int, std::vector<int>> t = {
        {3, {0, 24, 48, 136}},
        {28, {11, 15, 43, 47, 155}},
        {29, {31, 63, 159, 191}},
        {30, {22, 23, 62, 150, 151}},
        {31, {107, 111, 123, 235, 239}},
        {32, {214, 215, 222, 246, 247}},
        {33, {104, 105, 124, 232, 233}},
        {34, {248, 249, 252, 253}},
        {35, {208, 212, 217, 240, 244}},
        {36, {254}},
        {37, {251}},
        {38, {223}},
        {39, {127}},
        {40, {95}},
        {41, {2,   3,   6,   7,   10,  14,  18,  19,  34,  35,  38,  39,  42,  46,  51,  58,  112,
              113, 130, 131, 135, 146, 147, 154, 163, 166, 167, 170, 178, 186, 200, 225, 228, 229}},
        {42, {250}},
        {43, {26,  76,  77,  80,  81,  82,  84,  85,  88,  89,  90,  92,  93,  96,  98,  99,  100, 102, 103,
              115, 116, 142, 162, 192, 193, 194, 195, 198, 199, 201, 204, 206, 224, 226, 227, 230, 231}},
        {44, {27, 59, 139, 143, 171, 175, 187}},
        {45, {30, 54, 55, 158, 182, 183, 190}},
        {46, {108, 109, 120, 121, 125, 236, 237}},
        {47, {209, 213, 216, 220, 221, 241, 245}},
        {49, {75, 79, 83, 91, 97, 203, 207}},
        {50, {78, 86, 87, 94, 118, 119, 196}},
        {51, {106, 110, 114, 122, 234, 238}},
        {52, {134, 202, 210, 211, 218, 242, 243}},
        {53, {219}},
        {54, {126}},
    };
    for (int m = 64; m <= 74; ++m) t[43].push_back(m);
    return t;
  }();
  for (const auto& [kind, masks] : table) {
    for (int m : masks) {
      if (m == mask) return static_cast<Mineral>(kind);
    }
  }
  return 2;
}

std::vector<float> amplitudes(std::uint32_t x) {
  const float base[18] = {0.005f, 0.01f, 0.02f, 0.05f, 0.1f,  0.1f,  0.2f,  0.4f,   0.8f,
                          2.0f,   2.0f,  4.0f,  10.0f, 20.0f, 40.0f, 80.0f, 160.0f, 200.0f};
  // x >> 8 has at most 24 bits and converts to float exactly. At x = 2^30 the scale is 2^22 *
  // 2^-23 = 0.5; below x = 256 it is 0 and all amplitudes vanish.
  const float s = static_cast<float>(x >> 8) * std::ldexp(1.0f, -23);
  std::vector<float> a;
  for (float b : base) a.push_back(b * s);
  return a;
}

Cave cave(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h) {
  const auto amps = amplitudes(x);
  const Field f = noise(amps, x, y, w, h);
  Cave c{std::vector<Mineral>(std::size_t{w} * h), x, y, w, h};
  for (std::uint32_t j = 0; j < h; ++j) {
    // Reads by coordinate because the aligned field can start one tile before x and be wider than
    // w.
    for (std::uint32_t i = 0; i < w; ++i) c.tiles.at(i + std::size_t{j} * w) = classify(f.at(x + i, y + j));
  }
  return c;
}

Cave dress(const Cave& c) {
  Cave d{{}, c.x + 1, c.y + 1, c.w - 2, c.h - 2};
  for (std::uint32_t j = 1; j + 1 < c.h; ++j) {
    for (std::uint32_t i = 1; i + 1 < c.w; ++i) {
      const std::uint32_t tx = c.x + i, ty = c.y + j;
      const Mineral t = c.abs(tx, ty);
      if (!solid(t)) {
        d.tiles.push_back(t);
        continue;
      }
      // Neighbours come from the undressed cave c, never from d, so the order in which tiles are
      // visited does not affect the result.
      const std::uint8_t m = c.neighbours(tx, ty);
      d.tiles.push_back(m == 255 ? t : edge_kind(m));
    }
  }
  return d;
}

Cave cover(const Cave& d) {
  Cave o{{}, d.x + 1, d.y + 1, d.w - 2, d.h - 2};
  for (std::uint32_t j = 1; j + 1 < d.h; ++j) {
    for (std::uint32_t i = 1; i + 1 < d.w; ++i) {
      const std::uint32_t tx = d.x + i, ty = d.y + j;
      const Mineral t = d.abs(tx, ty);
      int count = 0;
      for (int b = 0; b < 8; ++b) count += (d.neighbours(tx, ty) >> b) & 1;
      // Solidity is judged on the dressed cave, where edge tiles already count as open. A tile
      // still solid with three solid neighbours turns into 48; with four it stays.
      o.tiles.push_back(solid(t) && count < 4 ? 48 : t);
    }
  }
  return o;
}

std::array<Mineral, 256> chunk(std::uint32_t ox, std::uint32_t oy) {
  // 20 shrinks to 18 and then to 16, so the chunk's first tile is the one at (ox + 2, oy + 2).
  const Cave c = cover(dress(cave(ox, oy, 20, 20)));
  std::array<Mineral, 256> out{};
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = c.tiles.at(i);
  return out;
}

ChunkKind kind(const std::array<Mineral, 256>& tiles) {
  int score[16] = {};
  for (int y = 0; y < 16; ++y) {
    // A row scores 16 only when fully solid and -16 only when fully open; a single odd tile gives
    // 14 or -14.
    for (int x = 0; x < 16; ++x) score[y] += solid(tiles[x + 16 * y]) ? 1 : -1;
  }
  if (score[0] == 16 && score[9] == -16 && score[11] == -16 && score[13] == -16 && score[14] == -16 &&
      score[15] == -16) {
    return ChunkKind::Poi;
  }
  bool all_solid = true, all_open = true;
  for (int s : score) {
    all_solid = all_solid && s == 16;
    all_open = all_open && s == -16;
  }
  if (all_solid) return ChunkKind::Solid;
  if (all_open) return ChunkKind::Open;
  return ChunkKind::Mixed;
}

}  // namespace ref
