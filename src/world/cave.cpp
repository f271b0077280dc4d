/*
 * Generates a rectangle of cave tiles from noise and refines it in two separate passes. The
 * generating constructor builds one noise field and classifies it row by row. dress_edges() and
 * cover_exposed() read neighbour masks from the cave they are given and write to a new tile list,
 * so a changed tile never affects the mask of another in the same pass. Each pass trims the
 * border: 20 x 20 tiles become 18 x 18 after one and 16 x 16 after both.
 */
#include "world/cave.h"

#include <bit>
#include <string>

#include "base/fail.h"
#include "world/noise.h"
#include "world/rock.h"

namespace {

constexpr std::array<float, 18> base_amplitudes{0.005f, 0.01f, 0.02f, 0.05f, 0.1f,  0.1f,  0.2f,  0.4f,   0.8f,
                                                2.0f,   2.0f,  4.0f,  10.0f, 20.0f, 40.0f, 80.0f, 160.0f, 200.0f};

// The edge table lists 68 masks that fall to the dressed "empty".
constexpr int count_dressed_empty() {
  int n = 0;
  // Stops before mask 255, whose unused table entry also holds the dressed "empty" and would make
  // the count 69.
  for (int m = 0; m < 255; ++m) n += edge_table[m] == minerals::empty_dressed;
  return n;
}
static_assert(count_dressed_empty() == 68);

void require_refinable(const Cave& c, const char* pass) {
  if (c.w() < 3 || c.h() < 3) {
    fail(std::string(pass) + " needs a cave of at least 3 x 3 tiles, not " + std::to_string(c.w()) + " x " +
         std::to_string(c.h()));
  }
}

// Offset of the neighbour column or row from the cave's start; a neighbour
// outside stops the process (a wrapped offset would otherwise land in the
// previous or next row).
std::uint32_t checked_offset(std::uint32_t t, std::uint32_t start, std::uint32_t extent) {
  // A tile before the start wraps to a huge unsigned value, so one comparison catches both sides:
  // with start 10 and extent 5, tile 9 gives 4294967295 and is refused.
  const std::uint32_t d = t - start;
  if (d >= extent) fail_index(d, extent);
  return d;
}

}  // namespace

std::array<float, 18> cave_amplitudes(std::uint32_t x) {
  // The scale rises in steps of 256 columns. Column 0x40000000 gives 2^22 * 2^-23 = 0.5; x >> 8
  // stays below 2^24, so the conversion to float is exact.
  const float scale = static_cast<float>(x >> 8) * 0x1p-23f;
  std::array<float, 18> a{};
  for (std::size_t i = 0; i < a.size(); ++i) a[i] = base_amplitudes[i] * scale;
  return a;
}

Cave::Cave(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h)
    : tiles_(std::size_t{w} * h), x_(x), y_(y), w_(w), h_(h) {
  thread_local NoiseScratch scratch;
  const auto amplitudes = cave_amplitudes(x);
  const NoiseField field = build_noise(amplitudes, x, y, w, h, scratch);
  // With no columns, w - 1 below would wrap around.
  if (w == 0) return;
  for (std::uint32_t j = 0; j < h; ++j) {
    const std::size_t first = field.xy_to_idx(x, y + j);
    field.check_contains(x + (w - 1), y + j);  // the row lies whole inside the field
    // The field holds four values per tile, hence the factor on the index.
    classify_run(field.values + first * 4, w, tiles_.data() + std::size_t{j} * w);
  }
}

Cave::Cave(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h, std::vector<Mineral> tiles)
    : tiles_(std::move(tiles)), x_(x), y_(y), w_(w), h_(h) {
  if (tiles_.size() != std::size_t{w} * h) {
    fail("a cave of " + std::to_string(w) + " x " + std::to_string(h) + " tiles cannot hold " +
         std::to_string(tiles_.size()) + " tiles");
  }
}

Mineral Cave::at_rel(std::uint32_t x, std::uint32_t y) const { return tile_at(tiles_, w_, x, y); }

std::uint8_t Cave::neighbours(std::uint32_t tx, std::uint32_t ty) const {
  // All four sides must lie inside the cave, so only tiles off its border can be asked for.
  const std::size_t left = checked_offset(tx - 1, x_, w_);
  const std::size_t right = checked_offset(tx + 1, x_, w_);
  const std::size_t below = checked_offset(ty - 1, y_, h_);
  const std::size_t above = checked_offset(ty + 1, y_, h_);
  const std::size_t mid_x = left + 1;
  const std::size_t mid_y = below + 1;
  const auto is_solid = [&](std::size_t i, std::size_t j) { return solid(tiles_[i + j * w_]) ? 1u : 0u; };
  return static_cast<std::uint8_t>(is_solid(left, above) << 7 | is_solid(mid_x, above) << 6 |
                                   is_solid(right, above) << 5 | is_solid(left, mid_y) << 4 |
                                   is_solid(right, mid_y) << 3 | is_solid(left, below) << 2 |
                                   is_solid(mid_x, below) << 1 | is_solid(right, below));
}

Cave dress_edges(const Cave& c) {
  require_refinable(c, "dress_edges");
  const std::uint32_t w = c.w() - 2;
  const std::uint32_t h = c.h() - 2;
  std::vector<Mineral> tiles(std::size_t{w} * h);
  for (std::uint32_t j = 0; j < h; ++j) {
    for (std::uint32_t i = 0; i < w; ++i) {
      const Mineral t = c.at_rel(i + 1, j + 1);
      Mineral out = t;
      if (solid(t)) {
        // Result tile (i, j) is the source tile one further in, which always has eight neighbours.
        // If only the tile above is not solid, the mask is 255 - 64 = 191 and the table gives kind
        // 29.
        const std::uint8_t m = c.neighbours(c.x() + i + 1, c.y() + j + 1);
        if (m != 255) out = edge_table[m];
      }
      tiles[i + std::size_t{j} * w] = out;
    }
  }
  return Cave(c.x() + 1, c.y() + 1, w, h, std::move(tiles));
}

Cave cover_exposed(const Cave& d) {
  require_refinable(d, "cover_exposed");
  const std::uint32_t w = d.w() - 2;
  const std::uint32_t h = d.h() - 2;
  std::vector<Mineral> tiles(std::size_t{w} * h);
  for (std::uint32_t j = 0; j < h; ++j) {
    for (std::uint32_t i = 0; i < w; ++i) {
      const Mineral t = d.at_rel(i + 1, j + 1);
      // Counts solid neighbours whatever their position: three make the tile exposed, four leave
      // it as it is.
      const bool exposed = solid(t) && std::popcount(d.neighbours(d.x() + i + 1, d.y() + j + 1)) < 4;
      tiles[i + std::size_t{j} * w] = exposed ? minerals::gfull : t;
    }
  }
  return Cave(d.x() + 1, d.y() + 1, w, h, std::move(tiles));
}
