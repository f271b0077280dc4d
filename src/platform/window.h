#pragma once
// The desktop backend: one full-screen window, keyboard input, and the
// renderer for cameras, tilemaps and UI text. Nothing above this layer sees
// the window system or the GPU.
#include <string>

#include "engine/app.h"

namespace platform {

struct WindowSettings {
  std::string title;
};

// Opens the window, runs the startup stage, then one update stage per display
// frame until no window is left. A frame is drawn and presented only when
// the picture changed or the window lost it; otherwise the loop sleeps to
// the display's rate. Returns the
// process exit status: 0 after a normal close, 1 when no window could be made.
int run(engine::App& app, const WindowSettings& settings);

}  // namespace platform
