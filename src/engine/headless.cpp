/*
 * Turns scripted keys, mouse events and text into the App's input resources, one update per frame.
 * Each frame first clears the previous frame's presses, wheel and text, then applies its events in
 * order, then updates. Held keys and buttons carry over between frames.
 */
#include "engine/headless.h"

namespace engine {

void apply_key_event(Keyboard& keyboard, const KeyEvent& event) {
  // After release_all the held bit is clear, so Keyboard::press would take a late repeat for a
  // fresh press.
  if (event.repeat) return;
  if (event.down) {
    keyboard.press(event.key);
  } else {
    keyboard.release(event.key);
  }
}

void apply_mouse_event(Mouse& mouse, const MouseEvent& event) {
  switch (event.kind) {
    case MouseEvent::move: mouse.move_to(event.x, event.y); break;
    case MouseEvent::down: mouse.press(event.button); break;
    case MouseEvent::up: mouse.release(event.button); break;
    case MouseEvent::wheel: mouse.scroll(event.notches); break;
    case MouseEvent::leave: mouse.leave(); break;
  }
}

void begin_frame(App& app, float delta_seconds) {
  app.world().resource<Keyboard>().begin_frame();
  app.world().resource<Mouse>().begin_frame();
  TextInput& text = app.world().resource<TextInput>();
  text.typed.clear();
  text.erased = 0;
  app.world().resource<Time>().delta_seconds = delta_seconds;
}

namespace {

void take_text_key(World& world, const KeyEvent& event) {
  TextInput& text = world.resource<TextInput>();
  // Repeats count here: one Backspace press and two repeats make erased 3.
  if (text.wanted && event.down && event.key == keys::backspace) text.erased += 1;
}

}  // namespace

void HeadlessRunner::frame(float delta_seconds, std::initializer_list<KeyEvent> events) {
  begin_frame(app_, delta_seconds);
  for (const KeyEvent& event : events) {
    take_text_key(app_.world(), event);
    apply_key_event(app_.world().resource<Keyboard>(), event);
  }
  app_.update();
}

void HeadlessRunner::type(float delta_seconds, std::string_view text) {
  begin_frame(app_, delta_seconds);
  TextInput& input = app_.world().resource<TextInput>();
  // Text is dropped unless wanted was already set before this frame's update.
  if (input.wanted) input.typed += text;
  app_.update();
}

void HeadlessRunner::frame(float delta_seconds, std::initializer_list<KeyEvent> keys,
                           std::initializer_list<MouseEvent> mouse) {
  begin_frame(app_, delta_seconds);
  for (const KeyEvent& event : keys) {
    take_text_key(app_.world(), event);
    apply_key_event(app_.world().resource<Keyboard>(), event);
  }
  // A press records the pointer's current place, so a move to (5, 7) must come before the press
  // meant for it.
  for (const MouseEvent& event : mouse) apply_mouse_event(app_.world().resource<Mouse>(), event);
  app_.update();
}

}  // namespace engine
