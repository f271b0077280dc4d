#include "platform/view.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using namespace engine;
using platform::Mat4;

std::array<float, 3> apply(const Mat4& m, float x, float y, float z) {
  return {m[0] * x + m[4] * y + m[8] * z + m[12], m[1] * x + m[5] * y + m[9] * z + m[13],
          m[2] * x + m[6] * y + m[10] * z + m[14]};
}

TEST(WorldView, CentredOnTheCameraWithYUpAndScaleInWorldUnitsPerPixel) {
  const Transform camera{Vec3{100.0f, -50.0f, 1.0f}};
  struct Case {
    float scale;
    float half_width;  // world units from the centre to the left/right edge
  };
  for (const Case c : {Case{1.0f, 960.0f}, Case{2.0f, 1920.0f}, Case{0.5f, 480.0f}}) {
    const platform::WorldView view = platform::world_view(camera, OrthographicProjection{c.scale}, 1920.0f, 1080.0f);
    EXPECT_FLOAT_EQ(view.visible.min_x, 100.0f - c.half_width) << c.scale;
    EXPECT_FLOAT_EQ(view.visible.max_x, 100.0f + c.half_width) << c.scale;
    EXPECT_FLOAT_EQ(view.visible.max_y - view.visible.min_y, 1080.0f * c.scale) << c.scale;

    const auto centre = apply(view.clip_from_world, 100.0f, -50.0f, 0.0f);
    EXPECT_NEAR(centre[0], 0.0f, 1e-6f);
    EXPECT_NEAR(centre[1], 0.0f, 1e-6f);
    const auto top_right = apply(view.clip_from_world, 100.0f + c.half_width, -50.0f + 540.0f * c.scale, 0.0f);
    EXPECT_NEAR(top_right[0], 1.0f, 1e-6f);
    EXPECT_NEAR(top_right[1], 1.0f, 1e-6f);
  }
}

TEST(WorldView, DepthRunsFromNearToFarBelowTheCamera) {
  const Transform camera{Vec3{0.0f, 0.0f, 1.0f}};
  const platform::WorldView view = platform::world_view(camera, OrthographicProjection{}, 800.0f, 600.0f);
  EXPECT_NEAR(apply(view.clip_from_world, 0, 0, 1.0f)[2], -1.0f, 1e-6f);    // at the near plane
  EXPECT_NEAR(apply(view.clip_from_world, 0, 0, -999.0f)[2], 1.0f, 1e-6f);  // at the far plane
  EXPECT_LT(apply(view.clip_from_world, 0, 0, 0.0f)[2], 1.0f);

  const platform::Rect everywhere{-1e6f, -1e6f, 1e6f, 1e6f};
  EXPECT_TRUE(platform::in_view(view, everywhere, 0.0f));
  EXPECT_TRUE(platform::in_view(view, everywhere, -999.0f));
  EXPECT_FALSE(platform::in_view(view, everywhere, 1.5f));      // behind the camera
  EXPECT_FALSE(platform::in_view(view, everywhere, -1000.0f));  // past the far plane
}

TEST(TilemapBounds, TileCentresOnTheGridWithHalfATileAround) {
  Tilemap chunk;  // 16 x 16 tiles of 16 pixels
  const platform::Rect at_origin = platform::tilemap_bounds(chunk, Transform{});
  EXPECT_FLOAT_EQ(at_origin.min_x, -8.0f);
  EXPECT_FLOAT_EQ(at_origin.max_x, 248.0f);
  EXPECT_FLOAT_EQ(at_origin.min_y, -8.0f);
  EXPECT_FLOAT_EQ(at_origin.max_y, 248.0f);

  // The chunk at (-1, -1) ends exactly where the one at (0, 0) begins.
  const platform::Rect below_left = platform::tilemap_bounds(chunk, Transform{Vec3{-256.0f, -256.0f, 0.0f}});
  EXPECT_FLOAT_EQ(below_left.max_x, at_origin.min_x);
  EXPECT_FLOAT_EQ(below_left.max_y, at_origin.min_y);

  const platform::Rect mirrored = platform::tilemap_bounds(chunk, Transform{Vec3{}, Vec3{-1.0f, 2.0f, 1.0f}});
  EXPECT_FLOAT_EQ(mirrored.min_x, -248.0f);
  EXPECT_FLOAT_EQ(mirrored.max_x, 8.0f);
  EXPECT_FLOAT_EQ(mirrored.max_y, 496.0f);
}

TEST(TilemapBounds, ATilemapJustOutsideTheViewIsCulled) {
  const platform::WorldView view =
      platform::world_view(Transform{Vec3{0.0f, 0.0f, 1.0f}}, OrthographicProjection{}, 512.0f, 512.0f);
  Tilemap chunk;
  EXPECT_TRUE(platform::in_view(view, platform::tilemap_bounds(chunk, Transform{Vec3{248.0f, 0.0f, 0.0f}}), 0.0f));
  EXPECT_FALSE(platform::in_view(view, platform::tilemap_bounds(chunk, Transform{Vec3{264.0f, 0.0f, 0.0f}}), 0.0f));
  EXPECT_FALSE(platform::in_view(view, platform::tilemap_bounds(chunk, Transform{Vec3{-504.0f, 0.0f, 0.0f}}), 0.0f));
}

// A full-HD view is wider than high, and the camera sits away from the
// origin, so a bound checked against the other axis or the other edge shows.
// Chunk tilemaps cover -8 .. 248 around their translation.
TEST(TilemapBounds, ChunksJustInsideEachEdgeOfAWideViewAreDrawnAndJustOutsideAreNot) {
  const float cx = 5000.0f, cy = -3000.0f;
  const platform::WorldView view =
      platform::world_view(Transform{Vec3{cx, cy, 1.0f}}, OrthographicProjection{}, 1920.0f, 1080.0f);
  // The view spans cx - 960 .. cx + 960 and cy - 540 .. cy + 540.
  const struct {
    const char* edge;
    float x;  // translation of the chunk
    float y;
    bool drawn;
  } cases[] = {
      {"right", cx + 960.0f + 8.0f - 1.0f, cy, true},  // its first pixel column is the last of the view
      {"right", cx + 960.0f + 8.0f, cy, false},
      {"left", cx - 960.0f - 248.0f + 1.0f, cy, true},
      {"left", cx - 960.0f - 248.0f, cy, false},
      {"top", cx, cy + 540.0f + 8.0f - 1.0f, true},
      {"top", cx, cy + 540.0f + 8.0f, false},
      {"bottom", cx, cy - 540.0f - 248.0f + 1.0f, true},
      {"bottom", cx, cy - 540.0f - 248.0f, false},
      // Past one edge but inside the other axis' span.
      {"top right corner", cx + 700.0f, cy + 540.0f + 8.0f, false},
      {"right at the height of the top", cx + 960.0f + 8.0f, cy + 300.0f, false},
      {"right, inside", cx + 800.0f, cy + 300.0f, true},
  };
  const Tilemap chunk;
  for (const auto& c : cases) {
    EXPECT_EQ(platform::in_view(view, platform::tilemap_bounds(chunk, Transform{Vec3{c.x, c.y, 0.0f}}), 0.0f), c.drawn)
        << c.edge << " at " << c.x << ", " << c.y;
  }
}

TEST(ClipFromWindow, TopLeftIsTheOriginAndYGrowsDown) {
  const Mat4 m = platform::clip_from_window(800.0f, 600.0f);
  EXPECT_FLOAT_EQ(apply(m, 0, 0, 0)[0], -1.0f);
  EXPECT_FLOAT_EQ(apply(m, 0, 0, 0)[1], 1.0f);
  EXPECT_FLOAT_EQ(apply(m, 800, 600, 0)[0], 1.0f);
  EXPECT_FLOAT_EQ(apply(m, 800, 600, 0)[1], -1.0f);
}

TEST(Atlas, WholePicturesPerRowAndColumn) {
  EXPECT_EQ(platform::atlas_columns(256, 16.0f, 0.0f), 16u);
  EXPECT_EQ(platform::atlas_columns(263, 16.0f, 0.0f), 16u);  // a partial picture is not one
  EXPECT_EQ(platform::atlas_columns(15, 16.0f, 0.0f), 0u);
  EXPECT_EQ(platform::atlas_columns(16 * 3 + 2 * 2, 16.0f, 2.0f), 3u);  // no spacing after the last
  EXPECT_EQ(platform::atlas_rows(512, 16.0f, 0.0f), 32u);
  EXPECT_EQ(platform::atlas_columns(256, 0.0f, 0.0f), 0u);
}

}  // namespace
