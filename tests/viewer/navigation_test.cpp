// Mouse navigation and the window keys, run headless through the whole
// viewer in its default 1280 x 720 window.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/headless.h"
#include "engine/ui.h"
#include "viewer.h"
#include "viewer/debug_overlay.h"
#include "viewer/mouse_control.h"

namespace {

using namespace engine;
using quorven_test::frame_time;
using quorven_test::Viewer;

struct Point {
  double x;
  double y;
};

// The camera-space point a window pixel shows: the projection is centred on
// the camera, one window pixel is `scale` units, and window y runs down.
Point under(Viewer& v, double px, double py) {
  const Transform& t = v.camera();
  const double s = v.projection().scale;
  return Point{t.translation.x + (px - 640.0) * s, t.translation.y - (py - 360.0) * s};
}

void started(Viewer& v) {
  testing::internal::CaptureStdout();
  v.runner.startup();
  v.runner.frame(frame_time);
  testing::internal::GetCapturedStdout();
}

// A drag over a few frames, the pointer moving in steps.
void drag(Viewer& v, float x0, float y0, float x1, float y1) {
  v.runner.frame(frame_time, {}, {mouse_move(x0, y0), mouse_down()});
  for (int step = 1; step <= 4; ++step) {
    const float f = static_cast<float>(step) / 4.0f;
    v.runner.frame(frame_time, {}, {mouse_move(x0 + (x1 - x0) * f, y0 + (y1 - y0) * f)});
  }
  v.runner.frame(frame_time, {}, {mouse_up()});
}

TEST(MouseDrag, AtScaleOneTheCameraMovesAgainstThePointer) {
  Viewer v;
  started(v);
  drag(v, 100.0f, 100.0f, 150.0f, 80.0f);  // 50 right, 20 up on screen
  EXPECT_EQ(v.camera().translation.x, -50.0f);
  EXPECT_EQ(v.camera().translation.y, -20.0f);
  EXPECT_EQ(v.camera().translation.z, 1.0f);
  EXPECT_EQ(v.projection().scale, 1.0f);

  // The pointer may move on in the frame in which the button goes down; the
  // drag counts from where it went down.
  v.runner.frame(frame_time, {}, {mouse_move(300.0f, 300.0f), mouse_down(), mouse_move(320.0f, 300.0f)});
  v.runner.frame(frame_time, {}, {mouse_move(350.0f, 280.0f), mouse_up()});
  EXPECT_EQ(v.camera().translation.x, -100.0f);
  EXPECT_EQ(v.camera().translation.y, -40.0f);
  v.camera().translation.x = -50.0f;
  v.camera().translation.y = -20.0f;

  // Moving without the button, or with another button, pans nothing.
  v.runner.frame(frame_time, {}, {mouse_move(600.0f, 600.0f)});
  v.runner.frame(frame_time, {}, {mouse_down(MouseButton::right), mouse_move(10.0f, 10.0f)});
  v.runner.frame(frame_time, {}, {mouse_up(MouseButton::right)});
  EXPECT_EQ(v.camera().translation.x, -50.0f);
  EXPECT_EQ(v.camera().translation.y, -20.0f);
}

TEST(MouseDrag, KeepsTheWorldPointUnderThePointerAtEveryZoom) {
  const struct {
    float scale;
    float x0, y0, x1, y1;
  } cases[] = {
      {0.5f, 640.0f, 360.0f, 100.0f, 700.0f}, {1.0f, 1279.0f, 0.0f, 0.0f, 719.0f},
      {2.5f, 300.0f, 200.0f, 310.0f, 650.0f}, {7.3f, 1000.0f, 100.0f, 20.0f, 30.0f},
      {64.0f, 10.0f, 10.0f, 11.0f, 12.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "scale " << c.scale << " from " << c.x0 << "," << c.y0);
    Viewer v;
    started(v);
    v.projection().scale = c.scale;
    v.camera().translation.x = 1234.0f;
    v.camera().translation.y = -777.0f;
    const Point grabbed = under(v, c.x0, c.y0);
    drag(v, c.x0, c.y0, c.x1, c.y1);
    const Point now = under(v, c.x1, c.y1);
    EXPECT_NEAR(now.x, grabbed.x, 1e-3 * c.scale);
    EXPECT_NEAR(now.y, grabbed.y, 1e-3 * c.scale);
    EXPECT_EQ(v.projection().scale, c.scale);
  }
}

TEST(MouseDrag, StopsAtTheTranslationLimitAndPausesInTheFrameOfAnOriginJump) {
  Viewer v;
  started(v);
  v.camera().translation.x = 16777000.0f;
  drag(v, 1000.0f, 300.0f, 100.0f, 300.0f);
  EXPECT_EQ(v.camera().translation.x, 16777216.0f);

  // The jump puts the camera at (0, 0); the pointer's move in that frame is
  // not applied, the drag goes on from there.
  v.runner.frame(frame_time, {}, {mouse_move(500.0f, 500.0f), mouse_down()});
  testing::internal::CaptureStdout();
  v.runner.frame(frame_time, {key_down(keys::l), key_up(keys::l)}, {mouse_move(400.0f, 500.0f)});
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(v.camera().translation.x, 0.0f);
  v.runner.frame(frame_time, {}, {mouse_move(390.0f, 500.0f)});
  EXPECT_EQ(v.camera().translation.x, 10.0f);
}

TEST(MouseWheel, ZoomsAboutThePointerMultiplicatively) {
  const struct {
    float scale;
    float px, py;
    float notches;
    float expected_scale;
  } cases[] = {
      {1.0f, 640.0f, 360.0f, 1.0f, 0.8f},       // in, about the centre
      {1.0f, 100.0f, 700.0f, -1.0f, 1.25f},     // out, about a corner
      {2.0f, 1200.0f, 50.0f, 3.0f, 1.024f},     // three notches in one frame
      {4.0f, 0.0f, 0.0f, -2.0f, 6.25f},         // two notches out
      {0.6f, 333.0f, 222.0f, 1.0f, 0.5f},       // in, stopped at the keys' bound
      {1.0f, 900.0f, 100.0f, 0.5f, 0.894427f},  // half a notch (a touchpad)
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "scale " << c.scale << ", " << c.notches << " notches at " << c.px << ","
                                    << c.py);
    Viewer v;
    started(v);
    v.projection().scale = c.scale;
    v.camera().translation.x = -4000.0f;
    v.camera().translation.y = 2500.0f;
    v.runner.frame(frame_time, {}, {mouse_move(c.px, c.py)});
    const Point before = under(v, c.px, c.py);
    v.runner.frame(frame_time, {}, {mouse_wheel(c.notches)});
    EXPECT_NEAR(v.projection().scale, c.expected_scale, 1e-5);
    const Point after = under(v, c.px, c.py);
    EXPECT_NEAR(after.x, before.x, 1e-3);
    EXPECT_NEAR(after.y, before.y, 1e-3);
  }
}

TEST(MouseWheel, WorksWithTheZoomKeysAndIgnoresAPointerOutsideTheWindow) {
  Viewer v;
  started(v);
  // X held lowers the scale by 0.1 first; the notch then divides by 1.25.
  v.runner.frame(frame_time, {key_down(keys::x)}, {mouse_move(640.0f, 360.0f), mouse_wheel(1.0f)});
  EXPECT_NEAR(v.projection().scale, 0.9f / 1.25f, 1e-6);
  v.runner.frame(frame_time, {key_up(keys::x)}, {mouse_leave(), mouse_wheel(-5.0f)});
  EXPECT_NEAR(v.projection().scale, 0.9f / 1.25f, 1e-6);

  // Zooming out stops at the wheel's own bound, which the keys may pass.
  v.projection().scale = 8000.0f;
  v.runner.frame(frame_time, {}, {mouse_move(640.0f, 360.0f), mouse_wheel(-1.0f)});
  EXPECT_EQ(v.projection().scale, mouse_control::wheel_max_scale);
  v.projection().scale = 9000.0f;
  v.runner.frame(frame_time, {}, {mouse_wheel(-1.0f)});
  EXPECT_EQ(v.projection().scale, 9000.0f);
  v.runner.frame(frame_time, {}, {mouse_wheel(1.0f)});
  EXPECT_EQ(v.projection().scale, 9000.0f / 1.25f);
}

TEST(WindowKeys, GridScreenshotAndWindowModeFollowTheirKeys) {
  Viewer v;
  started(v);
  const GridLines& grid = v.world().resource<GridLines>();
  const PrimaryWindow& window = v.world().resource<PrimaryWindow>();
  EXPECT_FALSE(grid.visible);
  EXPECT_TRUE(window.fullscreen);
  EXPECT_FALSE(window.screenshot_wanted);
  // Chunk borders: chunk (0, 0) covers pixels -8 to 248.
  EXPECT_EQ(grid.spacing.x, 256.0f);
  EXPECT_EQ(grid.spacing.y, 256.0f);
  EXPECT_EQ(grid.offset.x, -8.0f);
  EXPECT_EQ(grid.offset.y, -8.0f);

  const struct {
    KeyCode key;
    bool grid, fullscreen, screenshot;
  } steps[] = {
      {keys::g, true, true, false},  {keys::f11, true, false, false}, {keys::f12, true, false, true},
      {keys::g, false, false, true}, {keys::f11, false, true, true},
  };
  for (const auto& s : steps) {
    v.runner.frame(frame_time, {key_down(s.key), key_up(s.key)});
    EXPECT_EQ(grid.visible, s.grid);
    EXPECT_EQ(window.fullscreen, s.fullscreen);
    EXPECT_EQ(window.screenshot_wanted, s.screenshot);
  }
  // A held key toggles once.
  v.runner.frame(frame_time, {key_down(keys::g)});
  v.runner.frame(frame_time, {key_repeat(keys::g)});
  v.runner.frame(frame_time);
  EXPECT_TRUE(grid.visible);
}

TEST(WindowKeys, TheStatusLineForOutsideToolsRepeatsTheOverlay) {
  Viewer v;
  started(v);
  for (int i = 0; i < 3; ++i) {
    v.runner.frame(frame_time);
    EXPECT_EQ(v.world().resource<PrimaryWindow>().status.rfind("160 chunks, ", 0), 0u);
    EXPECT_EQ(v.world().resource<PrimaryWindow>().status, v.overlay());
  }
}

}  // namespace
