// The Ctrl+G prompt, Ctrl+C and finds, through the whole headless viewer in
// its default 1280 x 720 window at scale 1 (16 pixels a tile).
#include "viewer/go_to.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "base/worker_pool.h"
#include "engine/headless.h"
#include "engine/ui.h"
#include "maps/place.h"
#include "viewer.h"

namespace {

using namespace engine;
using quorven_test::frame_time;
using quorven_test::Viewer;

void started(Viewer& v) {
  testing::internal::CaptureStdout();
  v.runner.startup();
  v.runner.frame(frame_time);
  testing::internal::GetCapturedStdout();
}

// Runs frames quietly (the chunk console lines are not under test here).
template <class F>
void quietly(Viewer& v, F&& frames) {
  v.printed(frames);
}

// The world tile at the centre of the window, worked out by hand: camera
// space is 16 units a tile, tiles centred on their grid points.
WorldTile centre_tile(Viewer& v) {
  const auto tx = static_cast<std::int64_t>(std::floor((v.camera().translation.x + 8.0) / 16.0));
  const auto ty = static_cast<std::int64_t>(std::floor((v.camera().translation.y + 8.0) / 16.0));
  return {static_cast<std::uint32_t>(v.props().origin_x + tx), static_cast<std::uint32_t>(v.props().origin_y + ty)};
}

// Ctrl+G, pressed and let go within one frame as a quick hand or a script does.
void open_prompt(Viewer& v) {
  v.runner.frame(frame_time, {key_down(keys::left_ctrl), key_down(keys::g), key_up(keys::g), key_up(keys::left_ctrl)});
}

void go(Viewer& v, std::string_view text) {
  open_prompt(v);
  v.runner.type(frame_time, text);
  quietly(v, [&] {
    v.runner.frame(frame_time, {key_down(keys::enter)});
    v.runner.frame(frame_time, {key_up(keys::enter)});
  });
}

GoToState& state(Viewer& v) { return v.world().resource<GoToState>(); }

std::string prompt_text(Viewer& v) {
  std::string shown;
  Query<GoToPromptText, Text>(v.world()).each(
      [&](Entity, GoToPromptText&, Text& t) { shown = t.sections.front().value; });
  return shown;
}

TEST(GoToPrompt, ATypedPlaceCentresTheCameraOnIt) {
  Viewer v;
  started(v);
  go(v, "0x40001230,0x80d0ff00");
  EXPECT_EQ(v.props().origin_x, 0x40000000u);
  EXPECT_EQ(v.props().origin_y, 0x80d00000u);
  EXPECT_EQ(v.camera().translation.x, 0x1230 * 16.0f);
  EXPECT_EQ(v.camera().translation.y, 0xff00 * 16.0f);
  EXPECT_EQ(centre_tile(v), (WorldTile{0x40001230, 0x80d0ff00}));
  EXPECT_FALSE(state(v).open);
  EXPECT_EQ(prompt_text(v), "");

  // Ctrl let go in the frame after the one G went down in still opens it.
  v.runner.frame(frame_time, {key_down(keys::left_ctrl)});
  v.runner.frame(frame_time, {key_down(keys::g), key_up(keys::g), key_up(keys::left_ctrl)});
  EXPECT_TRUE(state(v).open);
  EXPECT_FALSE(v.world().resource<GridLines>().visible);
  v.runner.frame(frame_time, {key_down(keys::escape), key_up(keys::escape)});
  ASSERT_FALSE(state(v).open);

  // Another anchor, and a scale from a web address.
  go(v, "http://127.0.0.1:8080/#26/4000000000/12");
  EXPECT_EQ(v.props().origin_x, 4000000000u - 4000000000u % 1048576u);
  EXPECT_EQ(v.props().origin_y, 0u);
  EXPECT_EQ(centre_tile(v), (WorldTile{4000000000u, 12u}));
  EXPECT_EQ(v.projection().scale, 4.0f);
  quietly(v, [&] { v.runner.frame(frame_time); });
  quorven_test::expect_consistent_world(v, "after going to another anchor");
}

TEST(GoToPrompt, KeysTypeInsteadOfMovingAndEscapeOnlyCloses) {
  Viewer v;
  started(v);
  open_prompt(v);
  EXPECT_TRUE(state(v).open);
  EXPECT_TRUE(v.world().resource<TextInput>().wanted);
  EXPECT_FALSE(v.world().resource<GridLines>().visible) << "Ctrl+G is not G";
  const Vec3 before = v.camera().translation;
  // D held while typing, Z for zoom, F3, G: none acts.
  v.runner.frame(frame_time, {key_down(keys::d), key_down(keys::z), key_down(keys::f3), key_down(keys::g)});
  v.runner.type(frame_time, "dzg");
  for (int i = 0; i < 5; ++i) v.runner.frame(frame_time);
  EXPECT_EQ(v.camera().translation, before);
  EXPECT_EQ(v.projection().scale, 1.0f);
  EXPECT_FALSE(v.world().resource<GridLines>().visible);
  EXPECT_EQ(prompt_text(v), "Go to: dzg_");

  // Backspace erases, a paste with line breaks loses them.
  v.runner.frame(frame_time, {key_down(keys::backspace), key_up(keys::backspace)});
  v.runner.type(frame_time, "x\n\ty");
  EXPECT_EQ(state(v).typed, "dzxy");

  v.runner.frame(frame_time, {key_up(keys::d), key_up(keys::z), key_up(keys::f3), key_up(keys::g),
                              key_down(keys::escape)});
  v.runner.frame(frame_time, {key_up(keys::escape)});
  EXPECT_FALSE(v.app.should_exit());
  EXPECT_FALSE(state(v).open);
  EXPECT_FALSE(v.world().resource<TextInput>().wanted);
  EXPECT_EQ(v.camera().translation, before);
  EXPECT_EQ(prompt_text(v), "");

  // Closed, the keys act again.
  v.runner.frame(frame_time, {key_down(keys::d)});
  v.runner.frame(frame_time, {key_up(keys::d)});
  EXPECT_GT(v.camera().translation.x, before.x);
  v.runner.frame(frame_time, {key_down(keys::escape)});
  EXPECT_TRUE(v.app.should_exit());
}

TEST(GoToPrompt, TextThatIsNoPlaceKeepsThePromptOpenAndSaysWhy) {
  Viewer v;
  started(v);
  const Vec3 before = v.camera().translation;
  go(v, "40001230, 80d0ff00");
  EXPECT_TRUE(state(v).open);
  EXPECT_EQ(state(v).note,
            "\"40001230, 80d0ff00\" is not a place: X and Y must be whole numbers, decimal or 0x hexadecimal");
  EXPECT_EQ(v.camera().translation, before);
}

TEST(CopyTile, CtrlCCopiesTheTileUnderThePointerAndAPasteComesBack) {
  Viewer v;
  started(v);
  // 50 pixels right of the centre and 40 up: camera point (50, 40), tiles
  // floor((50 + 8) / 16) = 3 and floor((40 + 8) / 16) = 3.
  v.runner.frame(frame_time, {}, {mouse_move(690.0f, 320.0f)});
  v.runner.frame(frame_time, {key_down(keys::left_ctrl), key_down(keys::c)});
  v.runner.frame(frame_time, {key_up(keys::c), key_up(keys::left_ctrl)});
  const std::string copied = v.world().resource<Clipboard>().copy;
  EXPECT_EQ(copied, "0x40000003,0x80d00003");
  EXPECT_EQ(state(v).note, "Ctrl+C copied 0x40000003,0x80d00003 (Ctrl+Shift+C: the quorven: link)");
  v.runner.frame(frame_time, {key_down(keys::left_ctrl), key_down(keys::left_shift), key_down(keys::c)});
  v.runner.frame(frame_time, {key_up(keys::c), key_up(keys::left_shift), key_up(keys::left_ctrl)});
  EXPECT_EQ(v.world().resource<Clipboard>().copy, "quorven:0x40000003,0x80d00003");

  // Away by an origin jump, then back by pasting what was copied.
  quietly(v, [&] {
    v.runner.frame(frame_time, {key_down(keys::l)});
    v.runner.frame(frame_time, {key_up(keys::l)});
  });
  ASSERT_NE(v.props().origin_x, 0x40000000u);
  go(v, copied);
  EXPECT_EQ(centre_tile(v), (WorldTile{0x40000003, 0x80d00003}));
  go(v, "quorven:0x40000003,0x80d00003");
  EXPECT_EQ(centre_tile(v), (WorldTile{0x40000003, 0x80d00003}));
}

TEST(FindInPrompt, GoesToTheNearestAndStepsWithN) {
  Viewer v;
  started(v);
  go(v, "find asks");
  EXPECT_FALSE(state(v).open);
  for (int i = 0; i < 2000 && state(v).hits.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    quietly(v, [&] { v.runner.frame(frame_time); });
  }
  // What the search finds made directly, from the tile at the centre.
  WorkerPool pool(1);
  const auto builds = BuildIndex::read(v.assets.path());
  const auto expected = find_nearest({FindWhat::Asks, {0x40000000, 0x80d00000}, 1000, 32}, *builds, pool);
  ASSERT_EQ(state(v).hits, expected);
  ASSERT_GE(expected.size(), 3u);
  EXPECT_EQ(centre_tile(v), expected[0].origin);
  EXPECT_TRUE(state(v).note.starts_with("found asks 1 of 32 at " + place_text(expected[0].origin) + ", ")) << state(v).note;

  quietly(v, [&] {
    v.runner.frame(frame_time, {key_down(keys::n)});
    v.runner.frame(frame_time, {key_up(keys::n)});
  });
  EXPECT_EQ(centre_tile(v), expected[1].origin);
  quietly(v, [&] {
    v.runner.frame(frame_time, {key_down(keys::n)});
    v.runner.frame(frame_time, {key_up(keys::n)});
  });
  EXPECT_EQ(centre_tile(v), expected[2].origin);
  quietly(v, [&] {
    v.runner.frame(frame_time, {key_down(keys::left_shift), key_down(keys::n)});
    v.runner.frame(frame_time, {key_up(keys::n), key_up(keys::left_shift)});
  });
  EXPECT_EQ(centre_tile(v), expected[1].origin);
  EXPECT_TRUE(state(v).note.starts_with("found asks 2 of 32")) << state(v).note;
}

TEST(FindInPrompt, AnUnknownKindIsRefused) {
  Viewer v;
  started(v);
  go(v, "find gold");
  EXPECT_TRUE(state(v).open);
  EXPECT_EQ(state(v).note,
            "cannot find \"gold\": one of poi, open, solid, poi-build, open-build, asks, user-build, failed");
}

}  // namespace
