#pragma once
// Drives an App without a window: scripted key events and frame times.
// Tests and benchmarks run the whole program through this.
#include <initializer_list>

#include "engine/app.h"

namespace engine {

struct KeyEvent {
  KeyCode key;
  bool down;
  bool repeat = false;
};

inline KeyEvent key_down(KeyCode k) { return KeyEvent{k, true}; }
inline KeyEvent key_up(KeyCode k) { return KeyEvent{k, false}; }
inline KeyEvent key_repeat(KeyCode k) { return KeyEvent{k, true, true}; }

// Feeds one window-system key event into the keyboard state.
void apply_key_event(Keyboard& keyboard, const KeyEvent& event);

// Starts a frame: clears the went-down set and sets the frame time.
void begin_frame(App& app, float delta_seconds);

class HeadlessRunner {
 public:
  explicit HeadlessRunner(App& app) : app_(app) {}
  void startup() { app_.run_startup(); }
  // One frame of delta_seconds in which the given events arrived, in order.
  void frame(float delta_seconds, std::initializer_list<KeyEvent> events = {});
  App& app() { return app_; }

 private:
  App& app_;
};

}  // namespace engine
