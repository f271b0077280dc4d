#pragma once
// Keyboard state by virtual key code. Codes follow the keyboard layout (the
// window layer's key symbols), not physical positions.
#include <bitset>
#include <cstdint>

namespace engine {

using KeyCode = std::int32_t;

namespace keys {
inline constexpr KeyCode escape = 27;
inline constexpr KeyCode a = 'a';
inline constexpr KeyCode d = 'd';
inline constexpr KeyCode i = 'i';
inline constexpr KeyCode j = 'j';
inline constexpr KeyCode k = 'k';
inline constexpr KeyCode l = 'l';
inline constexpr KeyCode s = 's';
inline constexpr KeyCode w = 'w';
inline constexpr KeyCode x = 'x';
inline constexpr KeyCode z = 'z';
inline constexpr KeyCode scancode_flag = 1 << 30;
inline constexpr KeyCode left_shift = scancode_flag | 225;
inline constexpr KeyCode right_shift = scancode_flag | 229;
}  // namespace keys

class Keyboard {
 public:
  bool pressed(KeyCode k) const { return held_.test(slot(k)); }
  // Went down since the previous frame. A press and release within one frame
  // still counts; a key held across frames counts only in its first.
  bool just_pressed(KeyCode k) const { return went_down_.test(slot(k)); }

  // Window-system events. Repeats of a held key are ignored.
  void press(KeyCode k) {
    const std::size_t s = slot(k);
    if (!held_.test(s)) went_down_.set(s);
    held_.set(s);
  }
  void release(KeyCode k) { held_.reset(slot(k)); }
  void release_all() { held_.reset(); }
  // Called by the frame loop before the events of a new frame arrive.
  void begin_frame() { went_down_.reset(); }

 private:
  static constexpr std::size_t slots = 1024;
  // Character keys map to themselves, keys without a character (flagged codes)
  // to the upper half; anything else falls into one unused slot.
  static std::size_t slot(KeyCode k) {
    if (k >= 0 && k < 512) return static_cast<std::size_t>(k);
    if ((k & keys::scancode_flag) != 0 && (k & ~keys::scancode_flag) < 511) return 512 + (k & ~keys::scancode_flag);
    return slots - 1;
  }

  std::bitset<slots> held_;
  std::bitset<slots> went_down_;
};

// Seconds elapsed since the previous frame.
struct Time {
  float delta_seconds = 0.0f;
};

// The primary window as the app sees it. The frame loop ends when it closes.
struct PrimaryWindow {
  bool open = true;
  bool focused = true;
  std::uint32_t width = 1280;
  std::uint32_t height = 720;
};

}  // namespace engine
