#pragma once
// Generated cave content: every tile classified from a noise field of geology
// values, then two refinement passes that dress exposed rock with grass. Each
// pass drops a one-tile border so that every tile it changes sees all eight
// neighbours.
#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "world/chunk.h"
#include "world/mineral.h"

// The eighteen amplitudes of a cave at origin column x, finest level first;
// they grow with the column (zero for the first 256 columns).
std::array<float, 18> cave_amplitudes(std::uint32_t x);

class Cave : public Chunk {
 public:
  // Generates the cave of the rectangle (x, y, w, h).
  Cave(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h);
  // A cave of given tiles; tiles must hold exactly w * h kinds.
  Cave(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h, std::vector<Mineral> tiles);

  Mineral at_rel(std::uint32_t x, std::uint32_t y) const override;
  // Bit mask of which of the eight tiles around absolute (tx, ty) are solid:
  // bit 7 (tx-1, ty+1), 6 (tx, ty+1), 5 (tx+1, ty+1), 4 (tx-1, ty), 3 (tx+1, ty),
  // 2 (tx-1, ty-1), 1 (tx, ty-1), 0 (tx+1, ty-1).
  std::uint8_t neighbours(std::uint32_t tx, std::uint32_t ty) const;

  std::uint32_t x() const { return x_; }
  std::uint32_t y() const { return y_; }
  std::uint32_t w() const { return w_; }
  std::uint32_t h() const { return h_; }
  const std::vector<Mineral>& tiles() const { return tiles_; }

 private:
  std::vector<Mineral> tiles_;
  std::uint32_t x_, y_, w_, h_;
};

namespace edge_detail {

struct EdgeGroup {
  Mineral kind;
  std::initializer_list<std::uint8_t> masks;
};

// Every mask not listed here (and below 255) falls to kind 2.
inline constexpr EdgeGroup edge_groups[] = {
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
    {43, {26,  64,  65,  66,  67,  68,  69,  70,  71,  72,  73,  74,  76,  77,  80,  81,
          82,  84,  85,  88,  89,  90,  92,  93,  96,  98,  99,  100, 102, 103, 115, 116,
          142, 162, 192, 193, 194, 195, 198, 199, 201, 204, 206, 224, 226, 227, 230, 231}},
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

constexpr std::array<Mineral, 256> make_edge_table() {
  std::array<Mineral, 256> table{};
  for (const auto& group : edge_groups) {
    for (const auto mask : group.masks) {
      // A mask in two groups, or the enclosed mask 255, would be a transcription slip.
      if (table[mask] != 0 || mask == 255) throw "edge table conflict";
      table[mask] = group.kind;
    }
  }
  for (auto& kind : table) {
    if (kind == 0) kind = minerals::empty_dressed;
  }
  return table;
}

}  // namespace edge_detail

// The dressing of an exposed solid tile by its neighbour mask. Mask 255 (fully
// enclosed) keeps the tile; the table's entry for it is unused.
inline constexpr std::array<Mineral, 256> edge_table = edge_detail::make_edge_table();

// Both passes take a cave of at least 3 x 3 tiles and return the cave of its
// inner rectangle: origin one tile further in, two tiles narrower and lower.
// dress_edges replaces every exposed solid tile by its edge_table kind.
Cave dress_edges(const Cave& c);
// cover_exposed turns solid tiles with fewer than four solid neighbours into "gfull".
Cave cover_exposed(const Cave& d);
