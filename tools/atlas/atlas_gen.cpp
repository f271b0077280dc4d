// Paints the tile atlas: one 16 x 16 picture per atlas index of the tile
// vocabulary, 16 pictures per row, 256 pictures in all.
//
// The renderer multiplies every picture by a tint (a muted hue for solid
// matter, a saturated hue for open-air decoration), so everything here is
// painted in greys: light bases that keep the tint's colour, darker detail that
// gives the shapes. Only a fixed-seed integer hash drives the variation, so the
// same program always paints the same bytes.
//
// Usage: quorven-atlas-gen OUTPUT.png
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "base/fail.h"
#include "engine/loaders.h"
#include "world/mineral.h"

namespace {

constexpr int side = 16;
constexpr std::uint32_t atlas_columns = 16;
constexpr std::uint32_t atlas_pictures = 256;

// ---------------------------------------------------------------- pictures

struct Picture {
  std::array<std::uint8_t, side * side> grey{};
  std::array<std::uint8_t, side * side> alpha{};

  // Coordinates wrap, so detail that runs off one edge comes back on the
  // opposite one and a solid picture tiles without seams.
  static int at(int x, int y) { return (y & (side - 1)) * side + (x & (side - 1)); }
  void set(int x, int y, int g, int a = 255) {
    grey[at(x, y)] = static_cast<std::uint8_t>(std::clamp(g, 0, 255));
    alpha[at(x, y)] = static_cast<std::uint8_t>(std::clamp(a, 0, 255));
  }
};

// ---------------------------------------------------------------- variation

std::uint32_t mix(std::uint32_t v) {
  v ^= v >> 16;
  v *= 0x7feb352dU;
  v ^= v >> 15;
  v *= 0x846ca68bU;
  v ^= v >> 16;
  return v;
}

constexpr std::uint32_t atlas_seed = 0x0a71a5u;

std::uint32_t hash(std::uint32_t a, std::uint32_t b, std::uint32_t c = 0, std::uint32_t d = 0) {
  return mix(a ^ mix(b ^ mix(c ^ mix(d ^ atlas_seed))));
}

// A pixel coordinate as a hash input; negative values are fine.
std::uint32_t coord(int v) { return static_cast<std::uint32_t>(v); }

// Uniform in [0, 1).
float unit(std::uint32_t h) { return static_cast<float>(h >> 8) * (1.0f / 16777216.0f); }

// Signed jitter in [-amount, amount].
int jitter(std::uint32_t h, int amount) {
  return static_cast<int>(h % static_cast<std::uint32_t>(2 * amount + 1)) - amount;
}

// Smooth value noise in [0, 1) with period 16 on both axes; `cell` divides 16.
float smooth_noise(std::uint32_t seed, int x, int y, int cell) {
  const int lattice = side / cell;
  const int gx = x / cell, gy = y / cell;
  const float fx = (static_cast<float>(x % cell) + 0.5f) / static_cast<float>(cell);
  const float fy = (static_cast<float>(y % cell) + 0.5f) / static_cast<float>(cell);
  const float sx = fx * fx * (3.0f - 2.0f * fx), sy = fy * fy * (3.0f - 2.0f * fy);
  auto corner = [&](int i, int j) { return unit(hash(seed, coord(i % lattice), coord(j % lattice))); };
  const float top = corner(gx, gy) + (corner(gx + 1, gy) - corner(gx, gy)) * sx;
  const float bottom = corner(gx, gy + 1) + (corner(gx + 1, gy + 1) - corner(gx, gy + 1)) * sx;
  return top + (bottom - top) * sy;
}

// Three octaves of smooth noise, in [0, 1).
float layered_noise(std::uint32_t seed, int x, int y) {
  return 0.5f * smooth_noise(seed, x, y, 8) + 0.3f * smooth_noise(seed + 1, x, y, 4) +
         0.2f * smooth_noise(seed + 2, x, y, 2);
}

float length(float a, float b) { return std::sqrt(a * a + b * b); }

// Distance between two coordinates on the 16-pixel ring.
float ring_distance(float a, float b) {
  const float d = std::fabs(a - b);
  return std::min(d, static_cast<float>(side) - d);
}

// Periodic cells around jittered points of an n x n grid: the nearest and the
// second nearest distance, and the nearest cell's number.
struct CellHit {
  float nearest;
  float second;
  int cell;
};

CellHit cells(std::uint32_t seed, int n, int x, int y) {
  const float size = static_cast<float>(side) / static_cast<float>(n);
  const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
  CellHit hit{1e9f, 1e9f, 0};
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const int id = j * n + i;
      const float cx = (static_cast<float>(i) + 0.2f + 0.6f * unit(hash(seed, coord(id), 1))) * size;
      const float cy = (static_cast<float>(j) + 0.2f + 0.6f * unit(hash(seed, coord(id), 2))) * size;
      const float d = length(ring_distance(px, cx), ring_distance(py, cy));
      if (d < hit.nearest) {
        hit.second = hit.nearest;
        hit.nearest = d;
        hit.cell = id;
      } else if (d < hit.second) {
        hit.second = d;
      }
    }
  return hit;
}

// ---------------------------------------------------------------- helpers

// Fills the picture with a light, softly mottled ground.
void mottle(Picture& p, std::uint32_t seed, int base, int amplitude, int grain) {
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      const float n = layered_noise(seed, x, y) * 2.0f - 1.0f;
      p.set(x, y,
            base + static_cast<int>(n * static_cast<float>(amplitude)) +
                jitter(hash(seed, coord(x), coord(y), 7), grain));
    }
}

// Scatters single darker or lighter pixels.
void speckle(Picture& p, std::uint32_t seed, int count, int grey) {
  for (int i = 0; i < count; ++i) {
    const std::uint32_t h = hash(seed, coord(i), 99);
    p.set(static_cast<int>(h % side), static_cast<int>((h >> 4) % side), grey);
  }
}

// Draws a small sprite. Legend: '#' dark outline, '-' shade, 'o' body,
// '+' highlight; anything else leaves the pixel alone.
void stamp(Picture& p, int left, int top, std::initializer_list<std::string_view> rows) {
  int y = top;
  for (std::string_view row : rows) {
    for (int i = 0; i < static_cast<int>(row.size()); ++i) {
      const int x = left + i;
      switch (row[static_cast<std::size_t>(i)]) {
        case '#': p.set(x, y, 58); break;
        case '-': p.set(x, y, 176); break;
        case 'o': p.set(x, y, 244); break;
        case '+': p.set(x, y, 255); break;
        default: break;
      }
    }
    ++y;
  }
}

// A one-pixel line, stepping along the longer axis.
void line(Picture& p, int x0, int y0, int x1, int y1, int grey) {
  const int steps = std::max({std::abs(x1 - x0), std::abs(y1 - y0), 1});
  for (int i = 0; i <= steps; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(steps);
    p.set(x0 + static_cast<int>(std::lround(t * static_cast<float>(x1 - x0))),
          y0 + static_cast<int>(std::lround(t * static_cast<float>(y1 - y0))), grey);
  }
}

// ---------------------------------------------------------------- open air

// Air is transparent. Open passages fill most of the screen, where a mote
// repeated in every tile would draw a visible grid, so only the scattered air
// left behind by edge dressing gets a few faint motes of dust.
Picture dust(std::uint32_t seed) {
  Picture p;
  if (seed == atlas_index(minerals::empty)) return p;
  for (int i = 0; i < 3; ++i) {
    const std::uint32_t h = hash(seed, coord(i), 1);
    p.set(static_cast<int>(h % side), static_cast<int>((h >> 8) % side), 210, 28 + static_cast<int>((h >> 16) % 20));
  }
  return p;
}

// ---------------------------------------------------------------- rock

Picture rock(std::uint32_t seed, int variant) {
  Picture p;
  switch (variant) {
    case 0:  // plain grained stone
      mottle(p, seed, 214, 16, 5);
      speckle(p, seed, 9, 168);
      speckle(p, seed + 1, 6, 236);
      break;
    case 1:  // layered strata: bands of different grey, bent a little, with thin partings
      for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
          constexpr std::array<int, 4> layer_grey{220, 196, 228, 206};
          const float bent = static_cast<float>(y) + smooth_noise(seed, x, y, 8) * 4.0f;
          const int band = static_cast<int>(bent) & (side - 1);
          int g = layer_grey[static_cast<std::size_t>(band / 4)] + jitter(hash(seed, coord(x), coord(y)), 5);
          if (band % 4 == 3 && hash(seed, coord(x / 3), coord(band), 17) % 4 != 0) g = 158;
          p.set(x, y, g);
        }
      break;
    case 2:  // cobbles
      for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
          const CellHit c = cells(seed, 3, x, y);
          const float edge = c.second - c.nearest;
          int g = 206 + jitter(hash(seed, coord(c.cell), 5), 14) - static_cast<int>(c.nearest * 3.0f);
          if (edge < 1.0f)
            g = 150;
          else if (edge < 1.8f)
            g -= 18;
          p.set(x, y, g + jitter(hash(seed, coord(x), coord(y), 3), 3));
        }
      break;
    default:  // rough, cracked stone
      mottle(p, seed, 204, 28, 7);
      for (int i = 0; i < 3; ++i) {
        const std::uint32_t h = hash(seed, coord(i), 40);
        int x = static_cast<int>(h % side), y = static_cast<int>((h >> 4) % side);
        for (int step = 0; step < 9; ++step) {
          p.set(x, y, 138);
          const std::uint32_t turn = hash(seed, coord(i), coord(step), 41);
          x += static_cast<int>(turn % 3) - 1;
          y += 1;
        }
      }
      speckle(p, seed + 2, 5, 240);
      break;
  }
  return p;
}

// Molten rock glows: near-white with darker flowing crust lines; the cooled
// kind is dark plates split by bright cracks.
Picture lava(std::uint32_t seed, int variant) {
  Picture p;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      if (variant == 0) {
        // Marbled swirls: crust gathers along the contours of a smooth field.
        const float n = 0.6f * smooth_noise(seed, x, y, 8) + 0.4f * smooth_noise(seed + 1, x, y, 4);
        const float t = std::fmod(n * 4.0f, 1.0f);
        int g = 244 + jitter(hash(seed, coord(x), coord(y)), 4);
        if (t < 0.12f)
          g = 150 + jitter(hash(seed, coord(x), coord(y), 1), 8);
        else if (t < 0.24f)
          g = 208;
        else if (t > 0.55f && t < 0.7f)
          g = 255;
        p.set(x, y, g);
      } else {
        const CellHit c = cells(seed, 3, x, y);
        const float edge = c.second - c.nearest;
        int g = 144 + jitter(hash(seed, coord(c.cell), 6), 14) + jitter(hash(seed, coord(x), coord(y)), 6);
        if (edge < 0.9f)
          g = 252;
        else if (edge < 1.7f)
          g = 204;
        p.set(x, y, g);
      }
    }
  return p;
}

// Ice is the lightest matter: glassy, with bright sheen and a few dark cracks.
Picture ice(std::uint32_t seed, int variant) {
  Picture p;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      int g = 0;
      if (variant == 0) {
        g = 222 + static_cast<int>(smooth_noise(seed, x, y, 8) * 18.0f);
        const int diagonal = (x + y) % side;
        if (diagonal == 2 || diagonal == 3 || diagonal == 10)
          g = 255;
        else if (diagonal == 4 || diagonal == 11)
          g = 244;
        else if (diagonal >= 12)
          g -= 10;
      } else {
        const CellHit c = cells(seed, 2, x, y);
        g = 250 - static_cast<int>(c.nearest * 5.0f) - jitter(hash(seed, coord(c.cell), 8), 8);
        if (c.second - c.nearest < 0.8f)
          g = 255;
        else if (c.second - c.nearest < 1.6f)
          g = 196;
      }
      p.set(x, y, g);
    }
  if (variant == 0) {
    line(p, 2, 13, 6, 9, 158);
    line(p, 6, 9, 7, 6, 170);
    line(p, 11, 1, 14, 4, 164);
  }
  return p;
}

// A dark pit in rock, lit from above: deep shadow inside, a shaded upper lip
// and a light lower one.
void pit(Picture& p, float cx, float cy, float radius) {
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      const float dx = static_cast<float>(x) + 0.5f - cx, dy = static_cast<float>(y) + 0.5f - cy;
      const float d = length(dx, dy);
      if (d < radius - 1.0f)
        p.set(x, y, 44 + static_cast<int>(std::max(0.0f, dy) * 10.0f));
      else if (d < radius)
        p.set(x, y, dy > 0.0f ? 240 : 118);
    }
}

Picture hole(std::uint32_t seed, int variant) {
  Picture p = rock(seed, 0);
  if (variant == 0) {
    pit(p, 8.0f, 8.0f, 5.5f);
  } else {
    for (auto [x, y] : {std::array{1, 2}, {9, 5}, {4, 10}})
      stamp(p, x, y, {".---.", "-###-", "#####", "+###+", ".+++."});
  }
  return p;
}

Picture sand(std::uint32_t seed, int variant) {
  Picture p;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      const std::uint32_t h = hash(seed, coord(x), coord(y));
      int g = 228 + jitter(h, 5);
      if (h % 7 == 0)
        g = 184;
      else if (h % 13 == 0)
        g = 252;
      if (variant == 1) {
        // Ripples: one wavy dark line every four rows.
        const int wave = (x % 8 < 4 ? x % 8 : 8 - x % 8) / 2;
        if ((y + wave) % 4 == 0)
          g = 186;
        else if ((y + wave) % 4 == 1)
          g = 248;
      }
      p.set(x, y, g);
    }
  return p;
}

// ---------------------------------------------------------------- resources

enum class Ore { nuggets, veins, diamonds, crystals, flecks, big_gem, geode, sparkles, shards, lumps, pearls };

Picture ore(std::uint32_t seed, Ore kind) {
  Picture p;
  // A darker host rock makes the light ore read under the tint.
  mottle(p, seed, 180, 14, 5);
  switch (kind) {
    case Ore::nuggets:
      for (auto [x, y] : {std::array{2, 2}, {10, 4}, {4, 10}, {12, 11}})
        stamp(p, x, y, {".##.", "#+o#", "#oo#", ".##."});
      break;
    case Ore::veins:
      // One meandering vein with a light core; it leaves the tile at the
      // height it entered, so veins run on from tile to tile.
      for (int x = 0; x < side; ++x) {
        const int y = 4 + static_cast<int>(smooth_noise(seed, x, 0, 8) * 8.0f);
        p.set(x, y - 1, 112);
        p.set(x, y, 248);
        p.set(x, y + 1, 220);
        p.set(x, y + 2, 112);
      }
      stamp(p, 3, 11, {".##.", "#+o#", ".##."});
      stamp(p, 11, 1, {".#.", "#+#", ".#."});
      break;
    case Ore::diamonds:
      stamp(p, 1, 2, {"...#...", "..#+#..", ".#++o#.", "#+ooo-#", ".#oo-#.", "..#-#..", "...#..."});
      stamp(p, 9, 8, {"..#..", ".#+#.", "#+o-#", ".#-#.", "..#.."});
      break;
    case Ore::crystals:
      stamp(p, 3, 4, {".#.", "#+#", "#o#", "#o#", "#o#", "#-#", "#-#"});
      stamp(p, 6, 2, {"..#..", ".#+#.", "#++o#", "#+oo#", "#+oo#", "#oo-#", "#o--#", "#o--#", "#####"});
      stamp(p, 11, 6, {".#.", "#+#", "#o#", "#o#", "#-#"});
      for (int x : {2, 3, 11, 12, 13}) p.set(x, 11, 58);  // the foot of the cluster
      break;
    case Ore::flecks:
      for (int i = 0; i < 14; ++i) {
        const std::uint32_t h = hash(seed, coord(i), 77);
        const int x = static_cast<int>(h % side), y = static_cast<int>((h >> 4) % side);
        p.set(x, y, 252);
        p.set(x + 1, y + 1, 96);
      }
      break;
    case Ore::big_gem:
      stamp(p, 3, 3, {"..####..", ".#++oo#.", "#++oooo#", "#+oooo-#", "#oooo--#", "#ooo---#", ".#o---#.", "..####.."});
      break;
    case Ore::geode:
      for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
          const float d = length(static_cast<float>(x) - 7.5f, static_cast<float>(y) - 7.5f);
          if (d < 4.2f)
            p.set(x, y, hash(seed, coord(x), coord(y), 9) % 3 == 0 ? 255 : 200);
          else if (d < 5.4f)
            p.set(x, y, 90);
          else if (d < 6.3f)
            p.set(x, y, 176);
        }
      stamp(p, 6, 6, {".+.", "+o+", ".+."});
      break;
    case Ore::sparkles:
      for (auto [x, y] : {std::array{1, 1}, {9, 5}, {3, 10}, {11, 11}})
        stamp(p, x, y, {"..#..", ".#+#.", "#+++#", ".#+#.", "..#.."});
      break;
    case Ore::shards:
      for (auto [x, y] : {std::array{1, 6}, {6, 1}, {10, 7}})
        stamp(p, x, y, {"...##", "..#+#", "..#o#", ".#+o#", ".#o-#", "#+o#.", "#o-#.", "##..."});
      break;
    case Ore::lumps:
      stamp(p, 1, 2, {"..###..", ".#++o#.", "#++ooo#", "#+oooo#", "#ooo--#", ".#o--#.", "..###.."});
      stamp(p, 9, 9, {".####.", "#+ooo#", "#oo--#", ".####."});
      break;
    case Ore::pearls:
      for (auto [x, y] : {std::array{2, 3}, {10, 2}, {6, 10}})
        stamp(p, x, y, {".###.", "#++o#", "#+oo#", "#oo-#", ".###."});
      break;
  }
  return p;
}

// The seam: a thin band of dark, finely layered stone where the geology turns
// over; it carries the odd glint of the rare resource that shares it.
Picture seam(std::uint32_t seed) {
  Picture p;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      int g = 176 + static_cast<int>(smooth_noise(seed, x, y, 4) * 22.0f) + jitter(hash(seed, coord(x), coord(y)), 4);
      if ((x + 2 * y) % 8 == 0) g -= 38;
      p.set(x, y, g);
    }
  stamp(p, 3, 4, {".#.", "#+#", ".#."});
  stamp(p, 11, 10, {".#.", "#+#", ".#."});
  return p;
}

// ---------------------------------------------------------------- grass

// Which sides and corners of an exposed tile face open air: whole sides, and
// corners where only the diagonal neighbour is open.
struct Air {
  bool n = false, s = false, w = false, e = false;
  bool nw = false, ne = false, sw = false, se = false;
};

enum class Grass { plain, flowers, skinny };

// The ground surface lies this far inside the tile on an open side, leaving
// room for blades; an open corner is a quarter circle of the same radius, so
// an edge, an inner corner and the next edge meet at the same height.
constexpr float surface_inset = 4.0f;
constexpr float outer_round = 4.0f;

// How far (x, y) lies inside the ground (negative: in the air). y grows
// downward, so the picture's top row is the side toward y + 1, "n".
float ground_depth(const Air& air, float x, float y) {
  const float to_n = y - surface_inset, to_s = static_cast<float>(side) - y - surface_inset;
  const float to_w = x - surface_inset, to_e = static_cast<float>(side) - x - surface_inset;
  auto rounded = [](float a, float b) {
    if (a < outer_round && b < outer_round) return outer_round - length(outer_round - a, outer_round - b);
    return std::min(a, b);
  };
  const float far = static_cast<float>(side);
  float d = 1e9f;
  if (air.n) d = std::min(d, to_n);
  if (air.s) d = std::min(d, to_s);
  if (air.w) d = std::min(d, to_w);
  if (air.e) d = std::min(d, to_e);
  if (air.n && air.w) d = std::min(d, rounded(to_n, to_w));
  if (air.n && air.e) d = std::min(d, rounded(to_n, to_e));
  if (air.s && air.w) d = std::min(d, rounded(to_s, to_w));
  if (air.s && air.e) d = std::min(d, rounded(to_s, to_e));
  if (air.nw) d = std::min(d, length(x, y) - surface_inset);
  if (air.ne) d = std::min(d, length(far - x, y) - surface_inset);
  if (air.sw) d = std::min(d, length(x, far - y) - surface_inset);
  if (air.se) d = std::min(d, length(far - x, far - y) - surface_inset);
  return d;
}

float depth_at(const Air& air, int x, int y) {
  return ground_depth(air, static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
}

// The soil under the turf. Its seed is shared by every grass picture so that
// neighbouring edge tiles continue each other's soil.
constexpr std::uint32_t soil_seed = 5150;

int soil(int x, int y) {
  const std::uint32_t h = hash(soil_seed, coord(x), coord(y));
  int g = 146 + static_cast<int>((layered_noise(soil_seed, x, y) - 0.5f) * 44.0f) + jitter(h, 6);
  if (h % 17 == 0) g = 112;
  if (h % 23 == 0) g = 186;
  return g;
}

int turf(int x, int y) {
  const std::uint32_t h = hash(soil_seed + 1, coord(x), coord(y));
  return h % 7 == 0 ? 204 : 232 + jitter(h, 10);
}

// The ground of a grass picture: soil inside, a band of turf along the air.
void grass_ground(Picture& p, const Air& air, float turf_width) {
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      const float d = depth_at(air, x, y);
      if (d < 0.0f) continue;
      if (d < turf_width) {
        p.set(x, y, turf(x, y));
      } else if (d < turf_width + 1.5f) {
        // Turf frays into the soil.
        const bool root = unit(hash(soil_seed + 2, coord(x), coord(y))) < (turf_width + 1.5f - d) / 1.5f;
        p.set(x, y, root ? turf(x, y) - 24 : soil(x, y));
      } else {
        p.set(x, y, soil(x, y));
      }
    }
}

struct Surface {
  int x, y;      // a ground pixel on the surface
  float nx, ny;  // unit direction toward the air
};

std::vector<Surface> surface_pixels(const Air& air) {
  std::vector<Surface> out;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      const float d = depth_at(air, x, y);
      if (d < 0.0f || d >= 1.0f) continue;
      const float fx = static_cast<float>(x) + 0.5f, fy = static_cast<float>(y) + 0.5f;
      const float gx = ground_depth(air, fx + 0.5f, fy) - ground_depth(air, fx - 0.5f, fy);
      const float gy = ground_depth(air, fx, fy + 0.5f) - ground_depth(air, fx, fy - 0.5f);
      const float g = length(gx, gy);
      if (g < 1e-4f) continue;
      out.push_back({x, y, -gx / g, -gy / g});
    }
  return out;
}

// Paints at a point a step along a surface direction (`along` into the air,
// `across` sideways, `lift` straight up), only where there is air. The border
// ring stays clear, so growth never touches a neighbouring tile's and the
// diagonal air at an open corner shows through.
void grow(Picture& p, const Air& air, const Surface& s, float along, float across, float lift, int grey) {
  const float fx = static_cast<float>(s.x) + 0.5f + s.nx * along - s.ny * across;
  const float fy = static_cast<float>(s.y) + 0.5f + s.ny * along + s.nx * across - lift;
  const int x = static_cast<int>(std::floor(fx)), y = static_cast<int>(std::floor(fy));
  if (x < 1 || y < 1 || x >= side - 1 || y >= side - 1 || depth_at(air, x, y) >= 0.0f) return;
  p.set(x, y, grey);
}

// Blades grow from the surface into the air, each leaning a little; on a wall
// they turn upward toward the light, under a ceiling they hang.
void blades(Picture& p, const Air& air, std::uint32_t seed, const std::vector<Surface>& surface, Grass style) {
  const float density = style == Grass::skinny ? 0.5f : 0.85f;
  for (const Surface& s : surface) {
    const std::uint32_t h = hash(seed, coord(s.x), coord(s.y), 11);
    if (unit(h) >= density) continue;
    const int blade = 1 + static_cast<int>((h >> 3) % 3);
    const float lean = static_cast<float>(static_cast<int>((h >> 7) % 3) - 1) * 0.3f;
    const float rise = s.ny > 0.5f ? 0.0f : 0.6f * std::fabs(s.nx);
    for (int k = 1; k <= blade; ++k) {
      const float step = static_cast<float>(k);
      grow(p, air, s, step, lean * step, rise * step, 160 + 12 * k + jitter(h >> 12, 6));
    }
  }
}

// Two flowers on stalks, a quarter and three quarters along the surface: a
// dark heart in white petals stands out from the light grass.
void flowers(Picture& p, const Air& air, const std::vector<Surface>& surface) {
  if (surface.size() < 4) return;
  for (std::size_t pick : {surface.size() / 4, surface.size() * 3 / 4}) {
    const Surface& s = surface[pick];
    grow(p, air, s, 1.0f, 0.0f, 0.0f, 150);
    grow(p, air, s, 2.0f, 0.0f, 0.0f, 90);
    for (auto [along, across] : {std::array{3.0f, 0.0f}, {2.0f, -1.0f}, {2.0f, 1.0f}})
      grow(p, air, s, along, across, 0.0f, 255);
    grow(p, air, s, 1.0f, -1.0f, 0.0f, 226);
    grow(p, air, s, 1.0f, 1.0f, 0.0f, 226);
  }
}

Picture grass_edge(std::uint32_t seed, Air air, Grass style = Grass::plain) {
  Picture p;
  grass_ground(p, air, style == Grass::skinny ? 1.0f : 2.0f);
  const std::vector<Surface> surface = surface_pixels(air);
  blades(p, air, seed, surface, style);
  if (style == Grass::flowers) flowers(p, air, surface);
  return p;
}

// A root wandering from (x, y) one row at a time toward row `end`, drifting
// sideways by `drift` pixels per row on average.
void root(Picture& p, std::uint32_t seed, int x, int y, int end, float drift, int width) {
  const int step = end > y ? 1 : -1;
  float fx = static_cast<float>(x);
  for (int row = y; row != end + step; row += step) {
    fx += drift + static_cast<float>(jitter(hash(seed, coord(x), coord(row), 12), 1)) * 0.4f;
    const int px = static_cast<int>(std::floor(fx + 0.5f));
    p.set(px, row, 214);
    if (width > 1) p.set(px + 1, row, 182);
  }
}

// The ground a tree stands on: open air at both upper corners, roots going
// down from the trunk above.
Picture roots(std::uint32_t seed) {
  Picture p = grass_edge(seed, Air{.nw = true, .ne = true});
  root(p, seed, 7, 0, 13, -0.35f, 2);
  root(p, seed + 1, 8, 0, 15, 0.05f, 1);
  root(p, seed + 2, 8, 0, 12, 0.4f, 2);
  return p;
}

// The ground a stem hangs from: open air at both lower corners, roots
// reaching up from the stem below.
Picture tree_root(std::uint32_t seed) {
  Picture p = grass_edge(seed, Air{.sw = true, .se = true});
  root(p, seed, 7, 15, 2, -0.4f, 2);
  root(p, seed + 1, 8, 15, 0, 0.0f, 2);
  root(p, seed + 2, 8, 15, 3, 0.45f, 2);
  return p;
}

// A bushy little tree whose trunk runs down into the ground below.
Picture tree(std::uint32_t seed) {
  Picture p;
  for (int y = 10; y < side; ++y) {
    p.set(7, y, 164);
    p.set(8, y, y % 3 == 0 ? 120 : 142);
  }
  p.set(6, 15, 150);  // the trunk flares where it meets the ground
  p.set(9, 15, 132);
  struct Blob {
    float x, y, r;
  };
  constexpr std::array canopy{Blob{8.0f, 5.0f, 5.0f}, Blob{4.5f, 7.5f, 3.5f}, Blob{11.5f, 7.5f, 3.5f}};
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < side; ++x) {
      const float fx = static_cast<float>(x) + 0.5f, fy = static_cast<float>(y) + 0.5f;
      float inside = -1.0f;  // depth into the nearest leaf blob, in pixels
      float below = 0.0f;    // how far below that blob's centre, for shading
      for (const Blob& b : canopy) {
        const float depth = b.r - length(fx - b.x, fy - b.y);
        if (depth > inside) {
          inside = depth;
          below = (fy - b.y) / b.r;
        }
      }
      if (inside < 0.0f) continue;
      const std::uint32_t h = hash(seed, coord(x), coord(y), 13);
      int g = 228 + jitter(h, 8) - static_cast<int>(std::max(0.0f, below) * 56.0f);
      if (h % 5 == 0) g -= 44;
      if (inside < 1.0f && below < -0.2f) g = 250;
      p.set(x, y, g);
    }
  return p;
}

// A leafy stem hanging from the ground above, down through the whole tile.
Picture stem(std::uint32_t seed) {
  Picture p;
  for (int y = 0; y < side; ++y) {
    const int sway = (y / 4) % 2;
    const int x = 7 + sway;
    p.set(x, y, 188);
    p.set(x + 1, y, 150);
    if (y % 3 == 1) {
      const int leaf = (y / 3) % 2 == 0 ? -1 : 2;
      p.set(x + leaf, y, 240);
      p.set(x + leaf + (leaf < 0 ? -1 : 1), y + 1, 226);
      if (hash(seed, coord(y), 14) % 2 == 0) p.set(x + leaf + (leaf < 0 ? -1 : 1), y, 212);
    }
  }
  // A tendril curling off to one side.
  for (int y = 3; y < 10; ++y) p.set(10 + (y - 3) / 3, y, 196);
  p.set(11, 10, 226);
  p.set(12, 10, 240);
  return p;
}

// A block wholly overgrown: moss matted into the soil, with short blade
// strokes. It stays near the soil's brightness, as it sits among edge tiles.
Picture moss_block(std::uint32_t seed) {
  Picture p;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x)
      p.set(x, y, hash(seed, coord(x), coord(y)) % 5 < 2 ? turf(x, y) - 30 : soil(x, y) + 12);
  for (int i = 0; i < 14; ++i) {
    const std::uint32_t h = hash(seed, coord(i), 15);
    const int x = static_cast<int>(h % side), y = static_cast<int>((h >> 4) % side);
    p.set(x, y, 146);
    p.set(x, y - 1, 214);
    p.set(x + (i % 2 == 0 ? 1 : -1), y - 2, 236);
  }
  return p;
}

// ---------------------------------------------------------------- built

Picture planks(std::uint32_t seed) {
  Picture p;
  for (int y = 0; y < side; ++y) {
    const int plank = y / 4, row = y % 4;
    const int joint = static_cast<int>(hash(seed, coord(plank), 16) % 10) + 3;
    for (int x = 0; x < side; ++x) {
      const std::uint32_t grain = hash(seed, coord(plank), coord(row), coord(x / 5));
      int g = 204 + jitter(grain, 8) + jitter(hash(seed, coord(x), coord(y)), 3);
      if (row == 0) g = 232;
      if (row == 3) g = 118;
      if (x == joint && row != 3) g = 130;
      if ((x == joint + 2 || x == joint - 2) && row == 1) g = 96;  // nails
      p.set(x, y, g);
    }
  }
  return p;
}

Picture bricks(std::uint32_t seed) {
  Picture p;
  for (int y = 0; y < side; ++y) {
    const int course = y / 4, row = y % 4;
    for (int x = 0; x < side; ++x) {
      const int shifted = x + (course % 2) * 4;
      const int brick = (shifted / 8) % 2, col = shifted % 8;  // two bricks a course, one across the seam
      int g = 206 + jitter(hash(seed, coord(course), coord(brick)), 14) + jitter(hash(seed, coord(x), coord(y)), 4);
      if (row == 0) g += 16;
      if (row == 2) g -= 10;
      if (row == 3 || col == 7) g = 128;
      p.set(x, y, g);
    }
  }
  return p;
}

// ---------------------------------------------------------------- the atlas

struct Art {
  std::string_view name;
  Picture (*paint)(std::uint32_t seed);
};

// One row per tile name of the vocabulary. A grass edge name lists the sides
// (n, s, w, e) where its tile meets open air; "o" marks an outer corner (two
// sides open), "i" an inner corner, whose only open neighbour is the diagonal
// one opposite its name. The flowered ("fl") and sparse ("sk") kinds and the
// diagonal pair stand for mixed neighbourhoods: each gets the air that its
// neighbourhoods have most in common.
constexpr std::array arts{
    Art{"oob", seam},
    Art{"empty", dust},
    Art{"rock0", [](std::uint32_t s) { return rock(s, 0); }},
    Art{"rock1", [](std::uint32_t s) { return rock(s, 1); }},
    Art{"rock2", [](std::uint32_t s) { return rock(s, 2); }},
    Art{"rock3", [](std::uint32_t s) { return rock(s, 3); }},
    Art{"lava0", [](std::uint32_t s) { return lava(s, 0); }},
    Art{"lava1", [](std::uint32_t s) { return lava(s, 1); }},
    Art{"ice0", [](std::uint32_t s) { return ice(s, 0); }},
    Art{"ice1", [](std::uint32_t s) { return ice(s, 1); }},
    Art{"hole0", [](std::uint32_t s) { return hole(s, 0); }},
    Art{"hole1", [](std::uint32_t s) { return hole(s, 1); }},
    Art{"sand0", [](std::uint32_t s) { return sand(s, 0); }},
    Art{"sand1", [](std::uint32_t s) { return sand(s, 1); }},
    Art{"resource0", [](std::uint32_t s) { return ore(s, Ore::nuggets); }},
    Art{"resource1", [](std::uint32_t s) { return ore(s, Ore::veins); }},
    Art{"resource2", [](std::uint32_t s) { return ore(s, Ore::diamonds); }},
    Art{"resource3", [](std::uint32_t s) { return ore(s, Ore::crystals); }},
    Art{"resource4", [](std::uint32_t s) { return ore(s, Ore::flecks); }},
    Art{"resource5", [](std::uint32_t s) { return ore(s, Ore::big_gem); }},
    Art{"resource6", [](std::uint32_t s) { return ore(s, Ore::geode); }},
    Art{"resource7", [](std::uint32_t s) { return ore(s, Ore::sparkles); }},
    Art{"resource8", seam},
    Art{"resource9", [](std::uint32_t s) { return ore(s, Ore::shards); }},
    Art{"resource10", [](std::uint32_t s) { return ore(s, Ore::lumps); }},
    Art{"resource11", [](std::uint32_t s) { return ore(s, Ore::pearls); }},
    Art{"gn", [](std::uint32_t s) { return grass_edge(s, {.n = true}); }},
    Art{"gs", [](std::uint32_t s) { return grass_edge(s, {.s = true}); }},
    Art{"gw", [](std::uint32_t s) { return grass_edge(s, {.w = true}); }},
    Art{"ge", [](std::uint32_t s) { return grass_edge(s, {.e = true}); }},
    Art{"gnwo", [](std::uint32_t s) { return grass_edge(s, {.n = true, .w = true}); }},
    Art{"gneo", [](std::uint32_t s) { return grass_edge(s, {.n = true, .e = true}); }},
    Art{"gswo", [](std::uint32_t s) { return grass_edge(s, {.s = true, .w = true}); }},
    Art{"gseo", [](std::uint32_t s) { return grass_edge(s, {.s = true, .e = true}); }},
    Art{"gnwi", [](std::uint32_t s) { return grass_edge(s, {.se = true}); }},
    Art{"gnei", [](std::uint32_t s) { return grass_edge(s, {.sw = true}); }},
    Art{"gswi", [](std::uint32_t s) { return grass_edge(s, {.ne = true}); }},
    Art{"gsei", [](std::uint32_t s) { return grass_edge(s, {.nw = true}); }},
    Art{"groot", roots},
    Art{"gtree", tree},
    Art{"gtroot", tree_root},
    Art{"gstem", stem},
    Art{"gnwfl", [](std::uint32_t s) { return grass_edge(s, {.n = true, .sw = true}, Grass::flowers); }},
    Art{"gnefl", [](std::uint32_t s) { return grass_edge(s, {.n = true, .se = true}, Grass::flowers); }},
    Art{"gswfl", [](std::uint32_t s) { return grass_edge(s, {.s = true, .nw = true}, Grass::flowers); }},
    Art{"gsefl", [](std::uint32_t s) { return grass_edge(s, {.s = true, .ne = true}, Grass::flowers); }},
    Art{"gfull", moss_block},
    Art{"gnwsk", [](std::uint32_t s) { return grass_edge(s, {.w = true, .ne = true}, Grass::skinny); }},
    Art{"gnesk", [](std::uint32_t s) { return grass_edge(s, {.e = true, .nw = true}, Grass::skinny); }},
    Art{"gswsk", [](std::uint32_t s) { return grass_edge(s, {.w = true, .se = true}, Grass::skinny); }},
    Art{"gsesk", [](std::uint32_t s) { return grass_edge(s, {.e = true, .sw = true}, Grass::skinny); }},
    Art{"gnwse", [](std::uint32_t s) { return grass_edge(s, {.ne = true, .sw = true}); }},
    Art{"gnesw", [](std::uint32_t s) { return grass_edge(s, {.nw = true, .se = true}); }},
    Art{"bplat", planks},
    Art{"bwall", bricks},
};

const Art& art_for(std::string_view name) {
  for (const Art& art : arts)
    if (art.name == name) return art;
  fail("no picture is painted for tile \"" + std::string(name) + "\"");
}

// Indices no tile uses stay transparent.
engine::Image paint_atlas() {
  engine::Image atlas;
  atlas.width = atlas_columns * side;
  atlas.height = atlas_pictures / atlas_columns * side;
  atlas.rgba.assign(std::size_t{atlas.width} * atlas.height * 4, 0);
  for (Mineral m = 0; m < mineral_count; ++m) {
    const MineralInfo& info = mineral_info(m);
    if (info.atlas_index >= atlas_pictures) fail_index(info.atlas_index, atlas_pictures);
    const Picture picture = art_for(info.name).paint(info.atlas_index);
    const std::uint32_t left = info.atlas_index % atlas_columns * side;
    const std::uint32_t top = info.atlas_index / atlas_columns * side;
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) {
        const std::size_t row = top + static_cast<std::uint32_t>(y), column = left + static_cast<std::uint32_t>(x);
        std::uint8_t* out = &atlas.rgba[(row * atlas.width + column) * 4];
        const std::uint8_t a = picture.alpha[Picture::at(x, y)];
        const std::uint8_t g = a == 0 ? 0 : picture.grey[Picture::at(x, y)];
        out[0] = out[1] = out[2] = g;
        out[3] = a;
      }
  }
  return atlas;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.png\n", argc > 0 ? argv[0] : "quorven-atlas-gen");
    return 2;
  }
  if (const auto d = engine::write_png(argv[1], paint_atlas())) {
    std::fprintf(stderr, "quorven-atlas-gen: %s\n", describe(argv[1], *d).c_str());
    return 1;
  }
  return 0;
}
