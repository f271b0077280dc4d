#pragma once
// Drives an App without a window: scripted key events and frame times.
// Tests and benchmarks run the whole program through this.
#include <initializer_list>
#include <string_view>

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

struct MouseEvent {
  enum Kind : std::uint8_t { move, down, up, wheel, leave } kind;
  float x = 0.0f;  // move: the pointer's new place
  float y = 0.0f;
  MouseButton button = MouseButton::left;
  float notches = 0.0f;  // wheel
};

inline MouseEvent mouse_move(float x, float y) { return MouseEvent{MouseEvent::move, x, y}; }
inline MouseEvent mouse_down(MouseButton b = MouseButton::left) { return MouseEvent{MouseEvent::down, 0, 0, b}; }
inline MouseEvent mouse_up(MouseButton b = MouseButton::left) { return MouseEvent{MouseEvent::up, 0, 0, b}; }
inline MouseEvent mouse_wheel(float notches) { return MouseEvent{MouseEvent::wheel, 0, 0, MouseButton::left, notches}; }
inline MouseEvent mouse_leave() { return MouseEvent{MouseEvent::leave}; }

// Feeds one window-system key event into the keyboard state (and a
// Backspace press into the text being typed, as the window backend does).
void apply_key_event(Keyboard& keyboard, const KeyEvent& event);

// Feeds one window-system mouse event into the mouse state.
void apply_mouse_event(Mouse& mouse, const MouseEvent& event);

// Starts a frame: clears the went-down sets and the wheel, sets the frame time.
void begin_frame(App& app, float delta_seconds);

class HeadlessRunner {
 public:
  explicit HeadlessRunner(App& app) : app_(app) {}
  void startup() { app_.run_startup(); }
  // One frame of delta_seconds in which the given events arrived, in order.
  void frame(float delta_seconds, std::initializer_list<KeyEvent> events = {});
  // One frame in which `text` was typed (or pasted) while a system takes text.
  void type(float delta_seconds, std::string_view text);
  // The same with mouse events, which arrive after the key events.
  void frame(float delta_seconds, std::initializer_list<KeyEvent> keys, std::initializer_list<MouseEvent> mouse);
  App& app() { return app_; }

 private:
  App& app_;
};

}  // namespace engine
