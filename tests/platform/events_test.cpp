/*
 * Checks how SDL events become the engine's keyboard, mouse and window state, and how a few video
 * decisions are made. Events are built by hand and passed to platform::apply_event, which writes
 * them into the resources of an App's world. The fixture's frame() wraps this in a begun frame and
 * an update, after which the tests read the resources back; state carries over from one frame to
 * the next within a test. The tests at the end call plain platform functions and need no App.
 */
#include "platform/events.h"

#include <gtest/gtest.h>

#include "engine/app.h"
#include "engine/headless.h"
#include "platform/video.h"

namespace {

using namespace engine;

// repeat marks the extra key-down events that SDL sends while a key is held.
SDL_Event key(Uint32 type, SDL_Keycode sym, bool repeat = false) {
  SDL_Event e{};
  e.type = type;
  e.key.keysym.sym = sym;
  e.key.repeat = repeat ? 1 : 0;
  return e;
}

// For a size change, data1 and data2 are the new width and height; the other events built here
// leave them at 0.
SDL_Event window_event(SDL_WindowEventID id, int data1 = 0, int data2 = 0) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = id;
  e.window.data1 = data1;
  e.window.data2 = data2;
  return e;
}

// GoogleTest builds a new fixture for each test, so held keys, focus and added systems do not leak
// from one test into the next.
class Events : public ::testing::Test {
 protected:
  // Events are applied in list order between begin_frame and update, so systems run on this
  // frame's input. just_pressed and the wheel must still be readable after update, because the
  // tests look at them then.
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

  // The key is still down from the frame before, so a repeat must leave it pressed without
  // counting as a new press.
  frame({key(SDL_KEYDOWN, SDLK_d, true)});
  EXPECT_TRUE(keyboard().pressed(keys::d));
  EXPECT_FALSE(keyboard().just_pressed(keys::d));

  frame({key(SDL_KEYUP, SDLK_d)});
  EXPECT_FALSE(keyboard().pressed(keys::d));
}

// The press has to be recorded apart from the held state: by the end of the frame the key is up
// again, and comparing held states between frames would miss the tap.
TEST_F(Events, ATapWithinOneFrameStillWentDown) {
  frame({key(SDL_KEYDOWN, SDLK_l), key(SDL_KEYUP, SDLK_l)});
  EXPECT_TRUE(keyboard().just_pressed(keys::l));
  EXPECT_FALSE(keyboard().pressed(keys::l));
}

TEST_F(Events, LosingFocusReleasesHeldKeysAndStopsEscape) {
  app.add_system(close_on_escape);
  // No key-up follows for W, so the loss of focus alone must release it; otherwise the key would
  // stay held.
  frame({key(SDL_KEYDOWN, SDLK_w), window_event(SDL_WINDOWEVENT_FOCUS_LOST)});
  EXPECT_FALSE(keyboard().pressed(keys::w));
  EXPECT_FALSE(window().focused);

  // close_on_escape must ignore Escape while the window has no focus.
  frame({key(SDL_KEYDOWN, SDLK_ESCAPE)});
  EXPECT_TRUE(window().open);

  // Order matters: focus returns first, then the key-up ends the earlier Escape, so that the last
  // key-down is a fresh press.
  frame({window_event(SDL_WINDOWEVENT_FOCUS_GAINED), key(SDL_KEYUP, SDLK_ESCAPE), key(SDL_KEYDOWN, SDLK_ESCAPE)});
  EXPECT_TRUE(window().focused);
  EXPECT_FALSE(window().open);
  EXPECT_TRUE(app.should_exit());
}

TEST_F(Events, CloseRequestsEndTheApp) {
  app.add_system(close_on_escape);
  for (const SDL_Event& close : {window_event(SDL_WINDOWEVENT_CLOSE), [] {
                                   SDL_Event quit{};
                                   quit.type = SDL_QUIT;
                                   return quit;
                                 }()}) {
    // Both passes share one App, so the window is opened again before each close event.
    app.world().resource<PrimaryWindow>().open = true;
    frame({close});
    EXPECT_TRUE(app.should_exit());
  }
}

TEST_F(Events, SizeChangesReachThePrimaryWindowAsAChange) {
  // The tick is copied before the event and no frame is run, so the rise checked below comes from
  // apply_event itself.
  const std::uint32_t before = app.world().resource_cell<PrimaryWindow>().changed_tick;
  platform::apply_event(app.world(), window_event(SDL_WINDOWEVENT_SIZE_CHANGED, 1920, 1080));
  EXPECT_EQ(window().width, 1920u);
  EXPECT_EQ(window().height, 1080u);
  EXPECT_GT(app.world().resource_cell<PrimaryWindow>().changed_tick, before);
}

SDL_Event mouse_motion(int x, int y) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = x;
  e.motion.y = y;
  return e;
}

SDL_Event mouse_button(Uint32 type, Uint8 button, int x, int y) {
  SDL_Event e{};
  e.type = type;
  e.button.button = button;
  e.button.x = x;
  e.button.y = y;
  return e;
}

// y counts whole notches and precise carries fractions; the expected sums below follow precise.
SDL_Event wheel(int y, float precise, Uint32 direction = SDL_MOUSEWHEEL_NORMAL) {
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.y = y;
  e.wheel.preciseY = precise;
  e.wheel.direction = direction;
  return e;
}

TEST_F(Events, MousePlacesButtonsAndWheelNotches) {
  const Mouse& mouse = app.world().resource<Mouse>();
  EXPECT_FALSE(mouse.inside());
  // The press carries its own position, and as the later event it wins: (12, 22) replaces (10,
  // 20).
  frame({mouse_motion(10, 20), mouse_button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 12, 22)});
  EXPECT_TRUE(mouse.inside());
  EXPECT_EQ(mouse.x(), 12.0f);
  EXPECT_EQ(mouse.y(), 22.0f);
  EXPECT_TRUE(mouse.pressed(MouseButton::left));
  EXPECT_TRUE(mouse.just_pressed(MouseButton::left));
  EXPECT_FALSE(mouse.pressed(MouseButton::right));

  // Notches add up within a frame; a flipped device turns them round; a
  // touchpad's fractions count as they are.
  frame({wheel(1, 1.0f), wheel(1, 1.0f), wheel(1, 1.0f, SDL_MOUSEWHEEL_FLIPPED)});
  EXPECT_TRUE(mouse.pressed(MouseButton::left));
  EXPECT_FALSE(mouse.just_pressed(MouseButton::left));
  EXPECT_EQ(mouse.wheel(), 1.0f);
  // 0.25 - 1.0 = -0.75; adding up the whole notches, 0 and -1, would give -1 instead.
  frame({wheel(0, 0.25f), wheel(-1, -1.0f)});
  EXPECT_EQ(mouse.wheel(), -0.75f);
  // A frame without events brings the wheel back to 0, so scrolling does not run on.
  frame({});
  EXPECT_EQ(mouse.wheel(), 0.0f);

  // Button 7 goes down after the left one is released and must not be taken for it.
  frame({mouse_button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 30, 40), mouse_button(SDL_MOUSEBUTTONDOWN, 7, 30, 40)});
  EXPECT_FALSE(mouse.pressed(MouseButton::left));
  EXPECT_EQ(mouse.x(), 30.0f);

  // Leaving the window keeps the last place; losing focus lets go of the buttons.
  frame({mouse_button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 5, 6), window_event(SDL_WINDOWEVENT_LEAVE)});
  EXPECT_FALSE(mouse.inside());
  EXPECT_EQ(mouse.x(), 5.0f);
  EXPECT_TRUE(mouse.pressed(MouseButton::right));
  frame({window_event(SDL_WINDOWEVENT_FOCUS_LOST)});
  EXPECT_FALSE(mouse.pressed(MouseButton::right));
}

TEST(DisplayMode, TheFirstListedModeUnlessItIsEmpty) {
  const platform::DisplayMode best{2560, 1440, 144};
  const platform::DisplayMode desktop{1920, 1080, 60};
  EXPECT_EQ(platform::choose_display_mode(best, desktop).width, 2560);
  EXPECT_EQ(platform::choose_display_mode(best, desktop).refresh_rate, 144);
  EXPECT_EQ(platform::choose_display_mode({0, 0, 0}, desktop).width, 1920);
  // One zero dimension is enough to reject a mode. Both widths are 1920, so the height shows which
  // mode was chosen.
  EXPECT_EQ(platform::choose_display_mode({1920, 0, 0}, desktop).height, 1080);
}

TEST(VideoDriver, AScreenlessDriverCountsOnlyWhenAskedFor) {
  EXPECT_TRUE(platform::is_headless_driver("offscreen"));
  EXPECT_TRUE(platform::is_headless_driver("dummy"));
  EXPECT_FALSE(platform::is_headless_driver("x11"));
  EXPECT_FALSE(platform::is_headless_driver("wayland"));

  // Null and an empty string both mean that no driver was asked for.
  EXPECT_FALSE(platform::driver_requested(nullptr, "offscreen"));
  EXPECT_FALSE(platform::driver_requested("", "offscreen"));
  EXPECT_TRUE(platform::driver_requested("offscreen", "offscreen"));
  EXPECT_TRUE(platform::driver_requested("x11,offscreen", "offscreen"));
  EXPECT_FALSE(platform::driver_requested("x11,wayland", "offscreen"));
  // Names in the comma-separated list are compared whole; a plain substring search would wrongly
  // find "offscreen" here.
  EXPECT_FALSE(platform::driver_requested("offscreenx", "offscreen"));
}

TEST(LosesPicture, WindowEventsThatMayDropWhatTheWindowShowedAskForADrawing) {
  const struct {
    SDL_WindowEventID id;
    bool loses;
  } cases[] = {
      {SDL_WINDOWEVENT_EXPOSED, true},    {SDL_WINDOWEVENT_SHOWN, true},         {SDL_WINDOWEVENT_RESTORED, true},
      {SDL_WINDOWEVENT_MAXIMIZED, true},  {SDL_WINDOWEVENT_RESIZED, true},       {SDL_WINDOWEVENT_SIZE_CHANGED, true},
      {SDL_WINDOWEVENT_MOVED, false},     {SDL_WINDOWEVENT_FOCUS_GAINED, false}, {SDL_WINDOWEVENT_FOCUS_LOST, false},
      {SDL_WINDOWEVENT_ENTER, false},     {SDL_WINDOWEVENT_LEAVE, false},        {SDL_WINDOWEVENT_HIDDEN, false},
      {SDL_WINDOWEVENT_MINIMIZED, false},
  };
  // The event id is printed on failure to identify the row, as the loop sets no trace.
  for (const auto& c : cases) EXPECT_EQ(platform::loses_picture(window_event(c.id)), c.loses) << int{c.id};
  // Input changes nothing by itself: what it moves is drawn when it moved.
  EXPECT_FALSE(platform::loses_picture(key(SDL_KEYDOWN, SDLK_d)));
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  EXPECT_FALSE(platform::loses_picture(motion));
}

}  // namespace
