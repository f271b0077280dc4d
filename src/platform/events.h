#pragma once
// Window-system events turned into the engine's keyboard, mouse and window
// state.
#include <SDL.h>

#include "engine/world.h"

namespace platform {

// Key events use the layout's key symbols, which are the engine's key codes;
// repeats are dropped. Losing focus releases every held key, since the keys
// let go elsewhere never report back; the mouse buttons likewise. Mouse
// places are logical window pixels. A close request closes the window.
// Typed text and Ctrl+V's paste go to the TextInput while a system wants it.
void apply_event(engine::World& world, const SDL_Event& event);

// Whether the window system may have dropped what the window showed (it was
// uncovered, shown again or resized), so that it must be drawn anew even
// though nothing in the world changed.
bool loses_picture(const SDL_Event& event);

// After a frame: text input on or off as the app wants it, and what the app
// copied placed on the clipboard.
void apply_text_and_clipboard(engine::World& world);

}  // namespace platform
