#include "engine/headless.h"

namespace engine {

void apply_key_event(Keyboard& keyboard, const KeyEvent& event) {
  if (event.repeat) return;
  if (event.down) {
    keyboard.press(event.key);
  } else {
    keyboard.release(event.key);
  }
}

void begin_frame(App& app, float delta_seconds) {
  app.world().resource<Keyboard>().begin_frame();
  app.world().resource<Time>().delta_seconds = delta_seconds;
}

void HeadlessRunner::frame(float delta_seconds, std::initializer_list<KeyEvent> events) {
  begin_frame(app_, delta_seconds);
  for (const KeyEvent& event : events) apply_key_event(app_.world().resource<Keyboard>(), event);
  app_.update();
}

}  // namespace engine
