// The grid lines over the world, drawn into the small offscreen window.
#include <gtest/gtest.h>

#include "engine/ui.h"
#include "gl_fixture.h"
#include "platform/grid_renderer.h"

namespace {

using namespace engine;
using gltest::near;
using gltest::Rgba;

const Rgba red{255, 0, 0, 255};
const Rgba blue{0, 0, 255, 255};
const Rgba background = gltest::to_rgba(background_color);

class Grid : public gltest::GlTest {
 protected:
  void grid(float spacing, float offset, bool visible = true) {
    world().insert_resource(GridLines{visible, Vec2{spacing, spacing}, Vec2{offset, offset}, Color{1, 0, 0, 1}});
  }
};

// In the 128 x 96 window with the camera at (0, 0), pixel column i shows
// camera x from i - 64 to i - 63 and row r (from the top) y from 47 - r to
// 48 - r. A line at x = L falls on the one column whose centre lies within
// half a pixel below it to half a pixel above: column L + 63; a line at
// y = L on row 48 - L.
TEST_F(Grid, OnePixelLinesAtEverySpacingFromTheOffset) {
  camera(0.0f, 0.0f);
  grid(32.0f, 0.0f);
  frame();
  EXPECT_EQ(renderer->stats().grid, 1u);
  for (const int column : {31, 63, 95}) {
    EXPECT_TRUE(near(pixel(column, 5), red)) << column;
    EXPECT_TRUE(near(pixel(column - 1, 5), background)) << column;
    EXPECT_TRUE(near(pixel(column + 1, 5), background)) << column;
  }
  for (const int row : {16, 48, 80}) {
    EXPECT_TRUE(near(pixel(5, row), red)) << row;
    EXPECT_TRUE(near(pixel(5, row - 1), background)) << row;
    EXPECT_TRUE(near(pixel(5, row + 1), background)) << row;
  }
  EXPECT_TRUE(near(pixel(40, 40), background));
}

TEST_F(Grid, LinesStayOnTheirWorldPlaceFarOutAndOverTheTiles) {
  // Chunk borders at 256 k - 8, the camera at 2^24 - 3: the border at
  // 16777208 lies 5 left of the camera, on column 58; an offset of a pixel
  // more or less would show.
  camera(16777213.0f, 0.0f);
  grid(256.0f, -8.0f);
  frame();
  EXPECT_TRUE(near(pixel(58, 5), red));
  EXPECT_TRUE(near(pixel(57, 5), background));
  EXPECT_TRUE(near(pixel(59, 5), background));
  EXPECT_TRUE(near(pixel(5, 56), red));  // y = -8: row 56

  // Drawn over the tilemaps.
  tilemap(Vec3{16777208.0f, 0.0f, 0.0f}, 1, 1, {{0, 0, 2}});  // blue, covering x 16777200 .. 16777216
  frame();
  EXPECT_TRUE(near(pixel(58, 50), red));
  EXPECT_TRUE(near(pixel(60, 50), blue));
}

TEST_F(Grid, HiddenOrTooDenseLinesAreNotDrawn) {
  camera(0.0f, 0.0f);
  grid(32.0f, 0.0f, false);
  frame();
  EXPECT_EQ(renderer->stats().grid, 0u);
  EXPECT_TRUE(near(pixel(63, 5), background));

  // At scale 16 lines 32 units apart would be 2 pixels apart.
  world().insert_resource(GridLines{true, Vec2{32, 32}, Vec2{0, 0}, Color{1, 0, 0, 1}});
  Query<Camera2d, OrthographicProjection>(world()).each(
      [](Entity, Camera2d&, OrthographicProjection& p) { p.scale = 16.0f; });
  frame();
  EXPECT_EQ(renderer->stats().grid, 0u);
  // At scale 8 they are 4 pixels apart, which is enough.
  Query<Camera2d, OrthographicProjection>(world()).each(
      [](Entity, Camera2d&, OrthographicProjection& p) { p.scale = 8.0f; });
  frame();
  EXPECT_EQ(renderer->stats().grid, 1u);
}

TEST(GridPhase, TheFirstLineAtOrBelowTheCamera) {
  EXPECT_EQ(platform::grid_phase(0.0, 0.0, 256.0), 0.0f);
  EXPECT_EQ(platform::grid_phase(10.0, -8.0, 256.0), 18.0f);
  EXPECT_EQ(platform::grid_phase(-10.0, -8.0, 256.0), 254.0f);
  EXPECT_EQ(platform::grid_phase(16777213.0, -8.0, 256.0), 5.0f);
  EXPECT_EQ(platform::grid_phase(-16777216.0, -8.0, 256.0), 8.0f);
}

}  // namespace
