// The whole viewer with the renderer of its window: once the world has
// settled its frames draw nothing, and what the user does draws as it shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/headless.h"
#include "gl_fixture.h"
#include "viewer/app.h"

namespace {

using namespace engine;

class ViewerRedraw : public gltest::GlTest {
 protected:
  void SetUp() override {
    gltest::GlTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    std::filesystem::copy_file(dir / "fonts" / "mono.ttf", dir / "fonts" / "PTMono-Regular.ttf");
    build_app(*app, 1);
    PrimaryWindow& primary = world().resource<PrimaryWindow>();
    primary.width = width;
    primary.height = height;
    app->run_startup();
  }

  // One frame of the window loop with these key events: true when it drew.
  bool step(std::initializer_list<KeyEvent> keys = {}) {
    begin_frame(*app, 1.0f / 60.0f);
    for (const KeyEvent& k : keys) apply_key_event(world().resource<Keyboard>(), k);
    app->update();
    app->assets().wait_idle();
    return renderer->render_if_changed(world(), app->assets(), window->viewport());
  }
  // Which of the next n frames drew, as a string of 1 and 0.
  std::string steps(int n) {
    std::string drew;
    for (int i = 0; i < n; ++i) drew += step() ? '1' : '0';
    return drew;
  }
  // Runs frames until `quiet` in a row draw nothing; false if that takes
  // more than `limit` frames.
  bool settle(int limit = 600, int quiet = 30) {
    int in_a_row = 0;
    for (int i = 0; i < limit && in_a_row < quiet; ++i) in_a_row = step() ? 0 : in_a_row + 1;
    return in_a_row >= quiet;
  }
};

TEST_F(ViewerRedraw, ASettledWorldDrawsNothingAndEachKeyDrawsWhatItChanges) {
  ASSERT_TRUE(step()) << "the first frame draws";
  ASSERT_TRUE(settle()) << "the start screen settles";
  EXPECT_EQ(steps(60), std::string(60, '0')) << "a second of an idle viewer";
  renderer->render(world(), app->assets(), window->viewport());
  ASSERT_GT(renderer->stats().tilemaps.drawn, 0u) << "the screen shows chunks";
  ASSERT_GT(renderer->stats().text.drawn, 0u) << "and the overlay";

  // Holding D pans in every frame.
  std::string drew(1, step({key_down(keys::d)}) ? '1' : '0');
  drew += steps(9);
  EXPECT_EQ(drew, std::string(10, '1'));
  step({key_up(keys::d)});
  ASSERT_TRUE(settle()) << "the panned screen settles";

  // The grid, then the panel: each shows in one drawing, and so do they going.
  for (const KeyCode key : {keys::g, keys::g, keys::f3, keys::f3}) {
    drew.assign(1, step({key_down(key), key_up(key)}) ? '1' : '0');
    EXPECT_EQ(drew + steps(9), "1000000000") << "key " << key;
  }
}

}  // namespace
