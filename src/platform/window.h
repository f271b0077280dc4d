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

// Opens the window, runs the startup stage, then one update stage and one
// rendered frame per display frame until no window is left. Returns the
// process exit status: 0 after a normal close, 1 when no window could be made.
int run(engine::App& app, const WindowSettings& settings);

}  // namespace platform
