#include "platform/events.h"

#include <gtest/gtest.h>

#include "engine/app.h"
#include "engine/headless.h"
#include "platform/video.h"

namespace {

using namespace engine;

SDL_Event key(Uint32 type, SDL_Keycode sym, bool repeat = false) {
  SDL_Event e{};
  e.type = type;
  e.key.keysym.sym = sym;
  e.key.repeat = repeat ? 1 : 0;
  return e;
}

SDL_Event window_event(SDL_WindowEventID id, int data1 = 0, int data2 = 0) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = id;
  e.window.data1 = data1;
  e.window.data2 = data2;
  return e;
}

class Events : public ::testing::Test {
 protected:
  void frame(std::initializer_list<SDL_Event> events) {
    begin_frame(app, 0.016f);
    for (const SDL_Event& e : events) platform::apply_event(app.world(), e);
    app.update();
  }
  const Keyboard& keyboard() { return app.world().resource<Keyboard>(); }
  const PrimaryWindow& window() { return app.world().resource<PrimaryWindow>(); }

  App app{"."};
};

TEST_F(Events, KeySymbolsAreEngineCodesAndRepeatsDoNotPressAgain) {
  frame({key(SDL_KEYDOWN, SDLK_d), key(SDL_KEYDOWN, SDLK_LSHIFT)});
  EXPECT_TRUE(keyboard().pressed(keys::d));
  EXPECT_TRUE(keyboard().just_pressed(keys::d));
  EXPECT_TRUE(keyboard().pressed(keys::left_shift));
  EXPECT_FALSE(keyboard().pressed(keys::right_shift));

  frame({key(SDL_KEYDOWN, SDLK_d, true)});
  EXPECT_TRUE(keyboard().pressed(keys::d));
  EXPECT_FALSE(keyboard().just_pressed(keys::d));

  frame({key(SDL_KEYUP, SDLK_d)});
  EXPECT_FALSE(keyboard().pressed(keys::d));
}

TEST_F(Events, ATapWithinOneFrameStillWentDown) {
  frame({key(SDL_KEYDOWN, SDLK_l), key(SDL_KEYUP, SDLK_l)});
  EXPECT_TRUE(keyboard().just_pressed(keys::l));
  EXPECT_FALSE(keyboard().pressed(keys::l));
}

TEST_F(Events, LosingFocusReleasesHeldKeysAndStopsEscape) {
  app.add_system(close_on_escape);
  frame({key(SDL_KEYDOWN, SDLK_w), window_event(SDL_WINDOWEVENT_FOCUS_LOST)});
  EXPECT_FALSE(keyboard().pressed(keys::w));
  EXPECT_FALSE(window().focused);

  frame({key(SDL_KEYDOWN, SDLK_ESCAPE)});
  EXPECT_TRUE(window().open);

  frame({window_event(SDL_WINDOWEVENT_FOCUS_GAINED), key(SDL_KEYUP, SDLK_ESCAPE), key(SDL_KEYDOWN, SDLK_ESCAPE)});
  EXPECT_TRUE(window().focused);
  EXPECT_FALSE(window().open);
  EXPECT_TRUE(app.should_exit());
}

TEST_F(Events, CloseRequestsEndTheApp) {
  for (const SDL_Event& close : {window_event(SDL_WINDOWEVENT_CLOSE), [] {
                                   SDL_Event quit{};
                                   quit.type = SDL_QUIT;
                                   return quit;
                                 }()}) {
    app.world().resource<PrimaryWindow>().open = true;
    platform::apply_event(app.world(), close);
    EXPECT_TRUE(app.should_exit());
  }
}

TEST_F(Events, SizeChangesReachThePrimaryWindowAsAChange) {
  const std::uint32_t before = app.world().resource_cell<PrimaryWindow>().changed_tick;
  platform::apply_event(app.world(), window_event(SDL_WINDOWEVENT_SIZE_CHANGED, 1920, 1080));
  EXPECT_EQ(window().width, 1920u);
  EXPECT_EQ(window().height, 1080u);
  EXPECT_GT(app.world().resource_cell<PrimaryWindow>().changed_tick, before);
}

TEST(DisplayMode, TheFirstListedModeUnlessItIsEmpty) {
  const platform::DisplayMode best{2560, 1440, 144};
  const platform::DisplayMode desktop{1920, 1080, 60};
  EXPECT_EQ(platform::choose_display_mode(best, desktop).width, 2560);
  EXPECT_EQ(platform::choose_display_mode(best, desktop).refresh_rate, 144);
  EXPECT_EQ(platform::choose_display_mode({0, 0, 0}, desktop).width, 1920);
  EXPECT_EQ(platform::choose_display_mode({1920, 0, 0}, desktop).height, 1080);
}

TEST(VideoDriver, AScreenlessDriverCountsOnlyWhenAskedFor) {
  EXPECT_TRUE(platform::is_headless_driver("offscreen"));
  EXPECT_TRUE(platform::is_headless_driver("dummy"));
  EXPECT_FALSE(platform::is_headless_driver("x11"));
  EXPECT_FALSE(platform::is_headless_driver("wayland"));

  EXPECT_FALSE(platform::driver_requested(nullptr, "offscreen"));
  EXPECT_FALSE(platform::driver_requested("", "offscreen"));
  EXPECT_TRUE(platform::driver_requested("offscreen", "offscreen"));
  EXPECT_TRUE(platform::driver_requested("x11,offscreen", "offscreen"));
  EXPECT_FALSE(platform::driver_requested("x11,wayland", "offscreen"));
  EXPECT_FALSE(platform::driver_requested("offscreenx", "offscreen"));
}

}  // namespace
