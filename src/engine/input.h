#pragma once
// Keyboard and mouse state. Key codes follow the keyboard layout (the window
// layer's key symbols), not physical positions.
#include <bitset>
#include <cstdint>
#include <string>

namespace engine {

using KeyCode = std::int32_t;

namespace keys {
inline constexpr KeyCode backspace = 8;
inline constexpr KeyCode enter = 13;
inline constexpr KeyCode escape = 27;
inline constexpr KeyCode c = 'c';
inline constexpr KeyCode n = 'n';
inline constexpr KeyCode v = 'v';
inline constexpr KeyCode a = 'a';
inline constexpr KeyCode d = 'd';
inline constexpr KeyCode e = 'e';
inline constexpr KeyCode f = 'f';
inline constexpr KeyCode g = 'g';
inline constexpr KeyCode i = 'i';
inline constexpr KeyCode j = 'j';
inline constexpr KeyCode k = 'k';
inline constexpr KeyCode l = 'l';
inline constexpr KeyCode s = 's';
inline constexpr KeyCode w = 'w';
inline constexpr KeyCode x = 'x';
inline constexpr KeyCode y = 'y';
inline constexpr KeyCode z = 'z';
inline constexpr KeyCode scancode_flag = 1 << 30;
inline constexpr KeyCode left_shift = scancode_flag | 225;
inline constexpr KeyCode right_shift = scancode_flag | 229;
inline constexpr KeyCode left_ctrl = scancode_flag | 224;
inline constexpr KeyCode right_ctrl = scancode_flag | 228;
inline constexpr KeyCode f3 = scancode_flag | 60;
inline constexpr KeyCode f5 = scancode_flag | 62;
inline constexpr KeyCode f11 = scancode_flag | 68;
inline constexpr KeyCode f12 = scancode_flag | 69;
}  // namespace keys

class Keyboard {
 public:
  bool pressed(KeyCode k) const { return held_.test(slot(k)); }
  // Went down since the previous frame. A press and release within one frame
  // still counts; a key held across frames counts only in its first.
  bool just_pressed(KeyCode k) const { return went_down_.test(slot(k)); }
  // Went down since the previous frame while either Ctrl key was held, or
  // either Shift key: a chord typed faster than a frame has let go of its
  // modifier by the time the frame looks.
  bool just_pressed_with_ctrl(KeyCode k) const { return went_down_with_ctrl_.test(slot(k)); }
  bool just_pressed_with_shift(KeyCode k) const { return went_down_with_shift_.test(slot(k)); }
  // Held since it went down with Ctrl held: part of a command until it goes
  // up, even if Ctrl goes up first.
  bool held_in_ctrl_chord(KeyCode k) const { return chorded_.test(slot(k)); }

  // Window-system events. Repeats of a held key are ignored.
  void press(KeyCode k) {
    const std::size_t s = slot(k);
    if (!held_.test(s)) {
      went_down_.set(s);
      if (held(keys::left_ctrl) || held(keys::right_ctrl)) {
        went_down_with_ctrl_.set(s);
        chorded_.set(s);
      }
      if (held(keys::left_shift) || held(keys::right_shift)) went_down_with_shift_.set(s);
    }
    held_.set(s);
  }
  void release(KeyCode k) {
    held_.reset(slot(k));
    chorded_.reset(slot(k));
  }
  void release_all() {
    held_.reset();
    chorded_.reset();
  }
  // Called by the frame loop before the events of a new frame arrive.
  void begin_frame() {
    went_down_.reset();
    went_down_with_ctrl_.reset();
    went_down_with_shift_.reset();
  }

 private:
  static constexpr std::size_t slots = 1024;
  // Character keys map to themselves, keys without a character (flagged codes)
  // to the upper half; anything else falls into one unused slot.
  static std::size_t slot(KeyCode k) {
    if (k >= 0 && k < 512) return static_cast<std::size_t>(k);
    if ((k & keys::scancode_flag) != 0 && (k & ~keys::scancode_flag) < 511) return 512 + (k & ~keys::scancode_flag);
    return slots - 1;
  }

  bool held(KeyCode k) const { return held_.test(slot(k)); }

  std::bitset<slots> held_;
  std::bitset<slots> went_down_;
  std::bitset<slots> went_down_with_ctrl_;
  std::bitset<slots> went_down_with_shift_;
  std::bitset<slots> chorded_;
};

enum class MouseButton : std::uint8_t { left, middle, right };

// The pointer in logical window pixels from the window's top-left corner,
// y down, the unit of PrimaryWindow's size. While the pointer is outside the
// window, x and y keep its last place inside.
class Mouse {
 public:
  float x() const { return x_; }
  float y() const { return y_; }
  bool inside() const { return inside_; }
  bool pressed(MouseButton b) const { return (held_ & bit(b)) != 0; }
  // Went down since the previous frame, as for keys.
  bool just_pressed(MouseButton b) const { return (went_down_ & bit(b)) != 0; }
  // Where the pointer was when a button last went down.
  float pressed_x() const { return pressed_x_; }
  float pressed_y() const { return pressed_y_; }
  // Where the pointer was when a button last went up.
  float released_x() const { return released_x_; }
  float released_y() const { return released_y_; }
  // Wheel notches since the previous frame, positive away from the user.
  float wheel() const { return wheel_; }

  // Window-system events.
  void move_to(float x, float y) {
    x_ = x;
    y_ = y;
    inside_ = true;
  }
  void leave() { inside_ = false; }
  void press(MouseButton b) {
    pressed_x_ = x_;
    pressed_y_ = y_;
    if (!pressed(b)) went_down_ |= bit(b);
    held_ |= bit(b);
  }
  void release(MouseButton b) {
    released_x_ = x_;
    released_y_ = y_;
    held_ &= static_cast<std::uint8_t>(~bit(b));
  }
  void release_all() { held_ = 0; }
  void scroll(float notches) { wheel_ += notches; }
  // Called by the frame loop before the events of a new frame arrive.
  void begin_frame() {
    went_down_ = 0;
    wheel_ = 0.0f;
  }

 private:
  static std::uint8_t bit(MouseButton b) { return static_cast<std::uint8_t>(1u << static_cast<unsigned>(b)); }

  float x_ = 0.0f;
  float y_ = 0.0f;
  bool inside_ = false;
  float pressed_x_ = 0.0f;
  float pressed_y_ = 0.0f;
  float released_x_ = 0.0f;
  float released_y_ = 0.0f;
  std::uint8_t held_ = 0;
  std::uint8_t went_down_ = 0;
  float wheel_ = 0.0f;
};

// Seconds elapsed since the previous frame.
struct Time {
  float delta_seconds = 0.0f;
};

// Text typed for a system that takes it, such as a one-line prompt. While
// `wanted`, the backend turns key presses into characters the way the
// keyboard layout and input method make them, and Ctrl+V pastes the
// clipboard's text; both arrive in `typed`.
struct TextInput {
  bool wanted = false;
  std::string typed;         // UTF-8, since the previous frame
  std::uint32_t erased = 0;  // Backspace presses since the previous frame, held-key repeats included
};

// The desktop's clipboard as systems write it: the backend places `copy` on
// it after the frame and empties it.
struct Clipboard {
  std::string copy;
};

// The primary window as the app sees it. The frame loop ends when it closes.
// The backend reports open, focused and the size; systems may ask for a mode
// and a screenshot, which the backend carries out after the frame's update.
struct PrimaryWindow {
  bool open = true;
  // The window system asked to close (the close button, the desktop's quit);
  // the app's close system decides whether the window closes.
  bool close_requested = false;
  bool focused = true;
  std::uint32_t width = 1280;  // logical pixels
  std::uint32_t height = 720;
  bool fullscreen = true;          // exclusive full-screen, else a resizable window
  bool screenshot_wanted = false;  // cleared by the backend once the picture is saved
  // One line about the program's state that the backend shows to tools
  // outside it (a window property on X11); empty shows nothing.
  std::string status;
};

}  // namespace engine
