/*
 * Runs the camera's startup and movement systems in a headless app and checks the state they leave
 * in the world. Input goes in as keys pressed on the Keyboard resource or as key events given to a
 * frame. Results come out of the camera entity's Transform and OrthographicProjection and out of
 * the CameraProps resource with its change tick. The table tests run their cases through one app,
 * so each case first resets the keys and values it depends on.
 */
#include "viewer/camera.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "engine/app.h"
#include "engine/headless.h"
#include "engine/render.h"
#include "viewer.h"

namespace {

using namespace engine;
using quorven_test::TempDir;

// The camera alone: startup and movement, no chunks.
class CameraTest : public ::testing::Test {
 protected:
  // Declaration order matters: app is built from the path of assets and runner from app, and
  // destruction runs in reverse.
  TempDir assets;
  App app{assets.path()};
  HeadlessRunner runner{app};

  // Both resources go in before runner.startup(), so they are already there when the systems first
  // run.
  void SetUp() override {
    app.world().insert_resource(CameraProps{});
    app.world().insert_resource(CameraStart{});
    app.add_startup_system(startup);
    app.add_system(movement);
    runner.startup();
  }

  // Needs the entity that startup creates, so call it only after SetUp has run. It queries anew on
  // each call and returns a reference into the world, so tests can write through it as well as
  // read.
  Transform& camera() {
    Transform* found = nullptr;
    Query<Camera2d, Transform>(app.world()).each([&](Entity, Camera2d&, Transform& t) { found = &t; });
    return *found;
  }
  OrthographicProjection& projection() {
    OrthographicProjection* found = nullptr;
    Query<Camera2d, OrthographicProjection>(app.world()).each([&](Entity, Camera2d&, OrthographicProjection& p) {
      found = &p;
    });
    return *found;
  }
  CameraProps& props() { return app.world().resource<CameraProps>(); }
  std::uint32_t props_changed_tick() { return app.world().resource_cell<CameraProps>().changed_tick; }

  // Presses keys directly on the resource, without events. They stay down over later frames until
  // release_all().
  void hold(std::initializer_list<KeyCode> keys) {
    for (KeyCode k : keys) app.world().resource<Keyboard>().press(k);
  }
};

TEST_F(CameraTest, StartsAtHeightOneWithTheDefaultProjection) {
  Transform& t = camera();
  EXPECT_EQ(t.translation.x, 0.0f);
  EXPECT_EQ(t.translation.y, 0.0f);
  EXPECT_EQ(t.translation.z, 1.0f);
  EXPECT_EQ(t.scale.x, 1.0f);
  const OrthographicProjection& p = projection();
  EXPECT_EQ(p.scale, 1.0f);
  EXPECT_EQ(p.near, 0.0f);
  EXPECT_EQ(p.far, 1000.0f);
  EXPECT_EQ(props().origin_x, 1073741824u);
  EXPECT_EQ(props().origin_y, 2161115136u);
}

// dx and dy are the expected distance from the origin after one frame of dt seconds. scale is the
// expected final value, not a difference.
struct PanCase {
  const char* name;
  std::vector<KeyCode> held;
  float dt;
  float dx, dy, scale;
};

// Pan per axis is direction * dt * 500, with direction 4, or 64 with left Shift: W for 0.5 s gives
// 4 * 0.5 * 500 = 1000, and left Shift with W for 0.01 s gives 64 * 0.01 * 500 = 320. A diagonal
// is not normalised. Zoom adds or subtracts 0.1 per frame whatever dt is, so it still steps at dt
// 0.
TEST_F(CameraTest, PanAndZoomRules) {
  const PanCase cases[] = {
      {"nothing held", {}, 0.5f, 0.0f, 0.0f, 1.0f},
      {"A and D cancel", {keys::a, keys::d}, 0.5f, 0.0f, 0.0f, 1.0f},
      {"W and S cancel", {keys::w, keys::s}, 0.5f, 0.0f, 0.0f, 1.0f},
      {"W and D: full speed on both axes", {keys::w, keys::d}, 0.5f, 1000.0f, 1000.0f, 1.0f},
      {"A and S", {keys::a, keys::s}, 0.25f, -500.0f, -500.0f, 1.0f},
      {"left Shift and W", {keys::left_shift, keys::w}, 0.01f, 0.0f, 320.0f, 1.0f},
      {"right Shift does not speed up", {keys::right_shift, keys::w}, 0.01f, 0.0f, 20.0f, 1.0f},
      {"frame time 0: zoom still steps", {keys::z, keys::d}, 0.0f, 0.0f, 0.0f, 1.1f},
      {"zoom in", {keys::x}, 0.5f, 0.0f, 0.0f, 0.9f},
      {"Z and X together", {keys::z, keys::x}, 0.5f, 0.0f, 0.0f, 1.0f},
  };
  for (const PanCase& c : cases) {
    SCOPED_TRACE(c.name);
    camera().translation = Vec3{0.0f, 0.0f, 1.0f};
    projection().scale = 1.0f;
    app.world().resource<Keyboard>().release_all();
    for (KeyCode k : c.held) app.world().resource<Keyboard>().press(k);
    runner.frame(c.dt);
    EXPECT_FLOAT_EQ(camera().translation.x, c.dx);
    EXPECT_FLOAT_EQ(camera().translation.y, c.dy);
    EXPECT_EQ(camera().translation.z, 1.0f);
    EXPECT_FLOAT_EQ(projection().scale, c.scale);
  }
}

TEST_F(CameraTest, PanIsDirectionTimesFrameTimeTimes500InSinglePrecision) {
  // An awkward frame time, so that another order of the products would round differently somewhere.
  const float dt = 0.0166667f;
  hold({keys::left_shift, keys::d});
  float expected = 0.0f;
  for (int i = 0; i < 50; ++i) {
    runner.frame(dt);
    // Evaluated left to right in float, about 533.33 per frame. Summing frame by frame also
    // repeats the rounding of the running total, which the exact comparison needs.
    expected += 64.0f * dt * 500.0f;
    ASSERT_EQ(camera().translation.x, expected) << "frame " << i;
  }
}

TEST_F(CameraTest, ZoomStepsPerFrameAndStopsAtHalf) {
  hold({keys::z});
  // From 1.0, 60 steps of 0.1 reach 7.0. The tolerance covers the rounding that builds up over the
  // additions.
  for (int i = 0; i < 60; ++i) runner.frame(i % 2 ? 0.001f : 0.1f);
  EXPECT_NEAR(projection().scale, 7.0f, 1e-3f) << "60 steps of 0.1, whatever the frame times";

  app.world().resource<Keyboard>().release_all();
  hold({keys::x});
  // Going from 7.0 to 0.5 takes about 65 steps, so the remaining frames push against the limit.
  // The result is exact because it is the limit itself, not a sum.
  for (int i = 0; i < 100; ++i) runner.frame(0.016f);
  EXPECT_EQ(projection().scale, 0.5f);
}

// No key is held here, so the lower limit has to apply on every frame and not just on a zoom step.
TEST_F(CameraTest, AScaleBelowHalfIsRaisedNextFrame) {
  projection().scale = 0.2f;
  runner.frame(0.016f);
  EXPECT_EQ(projection().scale, 0.5f);
}

TEST_F(CameraTest, TranslationStopsAtTwoToThe24) {
  hold({keys::left_shift, keys::d, keys::w});
  // One frame would pan 64 * 1000 * 500 = 32,000,000, well past the limit of 16,777,216. Up to
  // that size a float holds every whole number exactly.
  runner.frame(1000.0f);
  EXPECT_EQ(camera().translation.x, 16777216.0f);
  EXPECT_EQ(camera().translation.y, 16777216.0f);
  runner.frame(1.0f);
  EXPECT_EQ(camera().translation.x, 16777216.0f);

  // Without this release D and W would stay down and cancel A and S, and the camera would not
  // move.
  app.world().resource<Keyboard>().release_all();
  hold({keys::left_shift, keys::a, keys::s});
  runner.frame(5000.0f);
  EXPECT_EQ(camera().translation.x, -16777216.0f);
  EXPECT_EQ(camera().translation.y, -16777216.0f);
}

// For a refused jump, end equals start and jumps is false.
struct JumpCase {
  const char* name;
  CameraProps start;
  std::vector<KeyCode> held;   // held before the frame
  std::vector<KeyCode> press;  // go down in the frame
  bool jumps;
  CameraProps end;
};

// A plain jump moves the origin by 1048576 and one with left Shift by 16777216, at most one jump
// per frame. A jump that would leave the 32-bit range is refused, not wrapped or shortened:
// 0xFFF00000 + 0x100000 is 2^32 and does not fit, while 0xFFE00000 + 0x100000 = 0xFFF00000 does. A
// refused key does not use up the frame, so the next key can still jump.
TEST_F(CameraTest, OriginJumps) {
  constexpr std::uint32_t x0 = 0x40000000, y0 = 0x80D00000;
  const JumpCase cases[] = {
      {"L", {x0, y0}, {}, {keys::l}, true, {1074790400u, y0}},
      {"Shift+L", {x0, y0}, {keys::left_shift}, {keys::l}, true, {1090519040u, y0}},
      {"J", {x0, y0}, {}, {keys::j}, true, {x0 - 1048576u, y0}},
      {"I", {x0, y0}, {}, {keys::i}, true, {x0, y0 + 1048576u}},
      {"Shift+K", {x0, y0}, {keys::left_shift}, {keys::k}, true, {x0, y0 - 16777216u}},
      {"I wins over L", {x0, y0}, {}, {keys::l, keys::i}, true, {x0, y0 + 1048576u}},
      {"J at x 0 is ignored", {0, y0}, {}, {keys::j}, false, {0, y0}},
      {"K at y 0 is ignored", {x0, 0}, {}, {keys::k}, false, {x0, 0}},
      {"L past the top is ignored", {0xFFF00000u, y0}, {}, {keys::l}, false, {0xFFF00000u, y0}},
      {"I past the top is ignored", {x0, 0xFFF00000u}, {}, {keys::i}, false, {x0, 0xFFF00000u}},
      {"Shift+L past the top is ignored", {0xFF000000u, y0}, {keys::left_shift}, {keys::l}, false, {0xFF000000u, y0}},
      {"L up to the top edge is allowed", {0xFFE00000u, y0}, {}, {keys::l}, true, {0xFFF00000u, y0}},
      {"J to exactly 0 is allowed", {1048576u, y0}, {}, {keys::j}, true, {0, y0}},
      {"a refused I falls through to J", {x0, 0xFFF00000u}, {}, {keys::i, keys::j}, true, {x0 - 1048576u, 0xFFF00000u}},
  };
  for (const JumpCase& c : cases) {
    SCOPED_TRACE(c.name);
    app.world().resource<Keyboard>().release_all();
    runner.frame(0.0f);  // lets every key of the previous case come up
    props() = c.start;
    // Starts away from the anchor, so that landing on 0, 0 can be told from not having moved.
    camera().translation = Vec3{300.0f, -700.0f, 1.0f};
    for (KeyCode k : c.held) app.world().resource<Keyboard>().press(k);
    // D is down in every case, so each frame would pan unless a jump suppresses it.
    app.world().resource<Keyboard>().press(keys::d);
    // Read after the case's own write to CameraProps, so that only the frame under test can raise
    // it.
    const std::uint32_t tick_before = props_changed_tick();

    // The frame is taken apart here so that the keys in press go down between begin_frame and
    // update. They are new in this frame, while D and Shift were already down.
    begin_frame(app, 0.5f);
    for (KeyCode k : c.press) apply_key_event(app.world().resource<Keyboard>(), key_down(k));
    app.update();

    EXPECT_EQ(props().origin_x, c.end.origin_x);
    EXPECT_EQ(props().origin_y, c.end.origin_y);
    if (c.jumps) {
      EXPECT_GT(props_changed_tick(), tick_before) << "a jump marks CameraProps changed";
      EXPECT_EQ(camera().translation.x, 0.0f) << "the camera lands on the anchor, and does not pan this frame";
      EXPECT_EQ(camera().translation.y, 0.0f);
    } else {
      EXPECT_EQ(props_changed_tick(), tick_before) << "an ignored jump leaves CameraProps unmarked";
      // The only key in held in these cases is left Shift, so an empty list means the slow pan: 4
      // * 0.5 * 500 = 1000, against 16000 with Shift.
      const float pan = (c.held.empty() ? 4.0f : 64.0f) * 0.5f * 500.0f;
      EXPECT_EQ(camera().translation.x, 300.0f + pan) << "the pan of that frame still happens";
      EXPECT_EQ(camera().translation.y, -700.0f);
    }
    EXPECT_EQ(camera().translation.z, 1.0f);
  }
}

// D stays down throughout. The jump frame does not pan, then two frames add 4 * 0.1 * 500 = 200
// each, giving 400. Only releasing L and pressing it again adds the second 1048576.
TEST_F(CameraTest, AHeldJumpKeyJumpsOnceAndPanResumesNextFrame) {
  runner.frame(0.1f, {key_down(keys::l), key_down(keys::d)});
  EXPECT_EQ(props().origin_x, 1074790400u);
  EXPECT_EQ(camera().translation.x, 0.0f);
  runner.frame(0.1f);
  runner.frame(0.1f);
  EXPECT_EQ(props().origin_x, 1074790400u) << "held, not pressed again";
  EXPECT_FLOAT_EQ(camera().translation.x, 400.0f);
  runner.frame(0.1f, {key_up(keys::l)});
  runner.frame(0.1f, {key_down(keys::l)});
  EXPECT_EQ(props().origin_x, 1075838976u);
}

}  // namespace
