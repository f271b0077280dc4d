/*
 * Checks the tile atlas as pixels: the generated picture must equal the committed one byte for
 * byte, and the committed one must suit a renderer that tints grey tiles. The fixture decodes the
 * committed PNG once for its whole suite, and its tests find a mineral's tile through atlas_index
 * and read it with picture or texel. The grass test works backwards from edge_table, deriving from
 * the masks that select a kind which borders its picture must fill or leave clear.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "engine/loaders.h"
#include "world/cave.h"
#include "world/mineral.h"

namespace {

constexpr std::uint32_t side = 16;
constexpr std::uint32_t columns = 16;

// A failed read is recorded without stopping the caller, which then gets a default image; callers
// must check the dimensions before indexing pixels.
engine::Image load(const char* path) {
  Outcome<engine::Image> image = engine::read_png(path);
  if (auto* d = std::get_if<Diagnostic>(&image)) {
    ADD_FAILURE() << describe(path, *d);
    return {};
  }
  return std::move(std::get<engine::Image>(image));
}

struct Texel {
  std::uint8_t r, g, b, a;
};

// Pixel (x, y) of picture `index`, y counted down from the picture's top row,
// which the renderer shows toward y + 1 ("n").
Texel texel(const engine::Image& atlas, std::uint32_t index, std::uint32_t x, std::uint32_t y) {
  const std::uint32_t ax = (index % columns) * side + x, ay = (index / columns) * side + y;
  // For index 18, x 3, y 5 in a 256-pixel-wide atlas, ax is 35 and ay is 21, so the offset is (21
  // * 256 + 35) * 4 = 21644. There is no bounds check here.
  const std::uint8_t* p = &atlas.rgba[(std::size_t{ay} * atlas.width + ax) * 4];
  return {p[0], p[1], p[2], p[3]};
}

std::vector<Texel> picture(const engine::Image& atlas, std::uint32_t index) {
  std::vector<Texel> out;
  for (std::uint32_t y = 0; y < side; ++y)
    for (std::uint32_t x = 0; x < side; ++x) out.push_back(texel(atlas, index, x, y));
  return out;
}

class CommittedAtlas : public testing::Test {
 protected:
  static void SetUpTestSuite() { atlas_ = new engine::Image(load(QUORVEN_COMMITTED_ATLAS)); }
  static void TearDownTestSuite() {
    delete atlas_;
    atlas_ = nullptr;
  }
  // A fatal failure here keeps the test body from running, so bodies may index pictures 0 to 255
  // without checking the size again.
  void SetUp() override {
    ASSERT_EQ(atlas_->width, columns * side) << "sixteen pictures per row";
    ASSERT_GE(atlas_->height, 16 * side) << "at least 256 pictures";
  }
  static const engine::Image& atlas() { return *atlas_; }

 private:
  static inline engine::Image* atlas_ = nullptr;
};

TEST(AtlasGenerator, PaintsExactlyTheCommittedAtlas) {
  const engine::Image committed = load(QUORVEN_COMMITTED_ATLAS);
  const engine::Image generated = load(QUORVEN_GENERATED_ATLAS);
  ASSERT_EQ(generated.width, committed.width);
  ASSERT_EQ(generated.height, committed.height);
  for (std::size_t i = 0; i < committed.rgba.size(); ++i) {
    if (generated.rgba[i] == committed.rgba[i]) continue;
    // Turns the byte offset back into a tile position, the reverse of texel: byte 21646 at width
    // 256 is pixel 5411, at x 35, y 21, hence picture 18 at (3, 5). FAIL returns, so one mismatch
    // is reported.
    const std::size_t pixel = i / 4, x = pixel % committed.width, y = pixel / committed.width;
    FAIL() << "picture " << (y / side) * columns + x / side << " differs at (" << x % side << ", " << y % side
           << "): repaint with quorven-atlas-gen assets/atlas.png";
  }
}

TEST_F(CommittedAtlas, PicturesAreGreySoTheTintAloneGivesTheColour) {
  for (std::size_t i = 0; i < atlas().rgba.size(); i += 4) {
    const std::uint8_t* p = &atlas().rgba[i];
    // A fully transparent pixel shows no colour, so its RGB values are free.
    if (p[3] == 0) continue;
    ASSERT_TRUE(p[0] == p[1] && p[1] == p[2]) << "pixel " << i / 4 << " is coloured";
  }
}

TEST_F(CommittedAtlas, SolidPicturesAreOpaqueAndLightEnoughToCarryTheTint) {
  for (Mineral m = 0; m < mineral_count; ++m) {
    if (!solid(m)) continue;
    std::uint32_t sum = 0;
    for (const Texel& t : picture(atlas(), atlas_index(m))) {
      ASSERT_EQ(t.a, 255) << name(m) << " lets the background through";
      // Green stands for brightness because visible pixels are held to be grey by the test above.
      sum += t.g;
    }
    // The mean is over 256 pixels with integer division, so the sum must reach 38400.
    EXPECT_GE(sum / (side * side), 150u) << name(m) << " is too dark: the tint multiplies it";
  }
}

TEST_F(CommittedAtlas, AirIsAtMostAFewFaintMotes) {
  for (Mineral m : {minerals::empty, minerals::empty_dressed, minerals::empty_isolated}) {
    int visible = 0;
    for (const Texel& t : picture(atlas(), atlas_index(m))) {
      EXPECT_LE(t.a, 64) << "kind " << int{m};
      if (t.a != 0) ++visible;
    }
    EXPECT_LE(visible, 4) << "kind " << int{m};
  }
  // Passages fill most of the screen: any mote would repeat in a visible grid.
  for (const Texel& t : picture(atlas(), atlas_index(minerals::empty))) ASSERT_EQ(t.a, 0);
}

TEST_F(CommittedAtlas, FullGrassIsAnOpaqueBlock) {
  for (const Texel& t : picture(atlas(), atlas_index(minerals::gfull))) ASSERT_EQ(t.a, 255);
}

// Each grass picture is checked against the neighbourhoods that the edge
// dressing gives it: a side whose neighbour is open air in every such
// neighbourhood must be (nearly) transparent along its middle, a side whose
// neighbour is always solid must be opaque there, so the ground joins up.
TEST_F(CommittedAtlas, GrassPicturesFaceTheAirTheirNeighbourhoodsLeaveOpen) {
  struct Side {
    const char* name;
    std::uint8_t bit;
    bool horizontal;   // a row (n, s) rather than a column (w, e)
    std::uint32_t at;  // that row or column
  };
  constexpr Side sides[] = {
      {"n", 64, true, 0}, {"s", 2, true, side - 1}, {"w", 16, false, 0}, {"e", 8, false, side - 1}};
  struct Corner {
    const char* name;
    std::uint8_t bit, sides;
    std::uint32_t x, y;
  };
  constexpr Corner corners[] = {{"nw", 128, 64 | 16, 0, 0},
                                {"ne", 32, 64 | 8, side - 1, 0},
                                {"sw", 4, 2 | 16, 0, side - 1},
                                {"se", 1, 2 | 8, side - 1, side - 1}};

  std::set<Mineral> dressed;
  // Mask 255, with all eight neighbours solid, is left out here and below. The set keeps a kind
  // chosen by several masks from being checked more than once.
  for (unsigned mask = 0; mask < 255; ++mask) dressed.insert(edge_table[mask]);
  int checks = 0;
  for (Mineral kind : dressed) {
    // The AND starts with all bits set and the OR with none. If masks 64 and 66 chose a kind,
    // always_solid would be 64 and ever_solid 66: north must be opaque, south varies and is not
    // checked, and west, never set, must be open.
    std::uint8_t always_solid = 0xff, ever_solid = 0;
    for (unsigned mask = 0; mask < 255; ++mask) {
      if (edge_table[mask] != kind) continue;
      always_solid &= static_cast<std::uint8_t>(mask);
      ever_solid |= static_cast<std::uint8_t>(mask);
    }
    const std::uint8_t always_open = static_cast<std::uint8_t>(~ever_solid);
    const std::uint32_t index = atlas_index(kind);
    for (const Side& s : sides) {
      int opaque = 0, visible = 0;
      // Eight middle pixels, 4 to 11, leave out the ends of the side, where the corners have their
      // own rules.
      for (std::uint32_t i = 4; i < 12; ++i) {
        const Texel t = s.horizontal ? texel(atlas(), index, i, s.at) : texel(atlas(), index, s.at, i);
        opaque += t.a == 255;
        visible += t.a != 0;
      }
      if (always_open & s.bit) {
        EXPECT_LE(visible, 2) << name(kind) << ": ground on its open " << s.name << " side";
        ++checks;
      }
      if (always_solid & s.bit) {
        EXPECT_EQ(opaque, 8) << name(kind) << ": a gap on its solid " << s.name << " side";
        ++checks;
      }
    }
    for (const Corner& c : corners) {
      const Texel t = texel(atlas(), index, c.x, c.y);
      if (always_open & c.bit) {
        // The 2 x 2 pixels at the corner: a blade tip may reach in, ground may not.
        const std::uint32_t inner_x = c.x == 0 ? 1 : c.x - 1, inner_y = c.y == 0 ? 1 : c.y - 1;
        int visible = 0;
        for (std::uint32_t x : {c.x, inner_x})
          for (std::uint32_t y : {c.y, inner_y}) visible += texel(atlas(), index, x, y).a != 0;
        EXPECT_LE(visible, 1) << name(kind) << ": ground in its open " << c.name << " corner";
        ++checks;
      }
      // A corner must be opaque only when the diagonal and both sides meeting there are always
      // solid; for nw that is 128 + 64 + 16 = 208.
      const std::uint8_t whole = c.bit | c.sides;
      if ((always_solid & whole) == whole) {
        EXPECT_EQ(t.a, 255) << name(kind) << ": a gap in its solid " << c.name << " corner";
        ++checks;
      }
    }
  }
  // Keeps the test from passing with hardly anything checked, should the table leave few borders
  // always open or always solid.
  EXPECT_GE(checks, 60);
}

TEST_F(CommittedAtlas, EveryTileKindHasAVisiblePictureOfItsOwn) {
  std::set<std::vector<std::uint8_t>> seen;
  std::set<std::uint32_t> indices;
  for (Mineral m = 0; m < mineral_count; ++m) {
    // Kinds that share an atlas index are checked once; otherwise the second would be reported as
    // a repeat of the first.
    if (name(m) == "empty" || !indices.insert(atlas_index(m)).second) continue;
    std::vector<std::uint8_t> bytes;
    int visible = 0;
    for (const Texel& t : picture(atlas(), atlas_index(m))) {
      // Red and alpha are enough to compare visible pixels, since those are grey.
      bytes.insert(bytes.end(), {t.r, t.a});
      visible += t.a != 0;
    }
    EXPECT_GE(visible, 32) << name(m) << " is (nearly) empty";
    EXPECT_TRUE(seen.insert(bytes).second) << name(m) << " repeats another kind's picture";
  }
}

}  // namespace
