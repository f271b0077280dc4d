/*
 * Carries SDL events into the engine's Keyboard, Mouse, TextInput and PrimaryWindow resources, and
 * text input state and copied text back out to SDL. apply_event handles one event at a time, and
 * its window changes go through change_window so that they get a new change tick. loses_picture
 * judges the same events but touches no state. TextInput.wanted links both directions: it gates
 * the text that apply_event gathers and tells apply_text_and_clipboard whether SDL should be
 * producing it.
 */
#include "platform/events.h"

#include "engine/headless.h"
#include "engine/input.h"

namespace platform {

// apply_event hands SDL's key symbols over as engine key codes without a table, so a constant that
// differs must stop the build.
static_assert(engine::keys::escape == SDLK_ESCAPE);
static_assert(engine::keys::a == SDLK_a && engine::keys::z == SDLK_z);
static_assert(engine::keys::left_shift == SDLK_LSHIFT && engine::keys::right_shift == SDLK_RSHIFT);
static_assert(engine::keys::g == SDLK_g && engine::keys::f3 == SDLK_F3 && engine::keys::f5 == SDLK_F5);
static_assert(engine::keys::f11 == SDLK_F11 && engine::keys::f12 == SDLK_F12);
static_assert(engine::keys::backspace == SDLK_BACKSPACE && engine::keys::enter == SDLK_RETURN);
static_assert(engine::keys::left_ctrl == SDLK_LCTRL && engine::keys::right_ctrl == SDLK_RCTRL);

namespace {

// Window state changes mark the resource changed, as a system's write would.
template <class F>
void change_window(engine::World& world, F&& change) {
  auto& cell = world.resource_cell<engine::PrimaryWindow>();
  change(cell.value);
  cell.changed_tick = world.advance_tick();
}

// False leaves out unset, so the caller must not read it then; the side buttons end up here.
bool mouse_button(Uint8 sdl_button, engine::MouseButton& out) {
  switch (sdl_button) {
    case SDL_BUTTON_LEFT: out = engine::MouseButton::left; return true;
    case SDL_BUTTON_MIDDLE: out = engine::MouseButton::middle; return true;
    case SDL_BUTTON_RIGHT: out = engine::MouseButton::right; return true;
    default: return false;
  }
}

// Backspace, held down, repeats; Ctrl+V pastes, as in any text field.
void take_text_key(engine::TextInput& text, const SDL_Keysym& key) {
  if (!text.wanted) return;
  if (key.sym == SDLK_BACKSPACE) text.erased += 1;
  if (key.sym == SDLK_v && (key.mod & KMOD_CTRL) != 0) {
    char* pasted = SDL_GetClipboardText();
    if (pasted) text.typed += pasted;
    // SDL allocates the text and leaves freeing it to the caller.
    SDL_free(pasted);
  }
}

}  // namespace

void apply_event(engine::World& world, const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT: change_window(world, [](engine::PrimaryWindow& w) { w.close_requested = true; }); break;
    case SDL_TEXTINPUT: {
      engine::TextInput& text = world.resource<engine::TextInput>();
      if (text.wanted) text.typed += event.text.text;
      break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      // Presses only, held-down repeats included: text editing wants the repeats that the keyboard
      // state does not.
      if (event.type == SDL_KEYDOWN) take_text_key(world.resource<engine::TextInput>(), event.key.keysym);
      engine::apply_key_event(world.resource<engine::Keyboard>(),
                              engine::KeyEvent{event.key.keysym.sym, event.type == SDL_KEYDOWN, event.key.repeat != 0});
      break;
    case SDL_MOUSEMOTION:
      world.resource<engine::Mouse>().move_to(static_cast<float>(event.motion.x), static_cast<float>(event.motion.y));
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      engine::Mouse& mouse = world.resource<engine::Mouse>();
      // The event carries its own position, so the press lands where it happened even without a
      // motion event before it. An unmapped button still moves the mouse.
      mouse.move_to(static_cast<float>(event.button.x), static_cast<float>(event.button.y));
      engine::MouseButton button;
      if (!mouse_button(event.button.button, button)) break;
      if (event.type == SDL_MOUSEBUTTONDOWN) {
        mouse.press(button);
      } else {
        mouse.release(button);
      }
      break;
    }
    case SDL_MOUSEWHEEL: {
      // Touchpads report fractions of a notch; "flipped" devices report the
      // other way round.
      const float notches = event.wheel.preciseY != 0.0f ? event.wheel.preciseY : static_cast<float>(event.wheel.y);
      world.resource<engine::Mouse>().scroll(event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -notches : notches);
      break;
    }
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_LEAVE: world.resource<engine::Mouse>().leave(); break;
        case SDL_WINDOWEVENT_CLOSE:
          change_window(world, [](engine::PrimaryWindow& w) { w.close_requested = true; });
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          change_window(world, [](engine::PrimaryWindow& w) { w.focused = true; });
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          world.resource<engine::Keyboard>().release_all();
          world.resource<engine::Mouse>().release_all();
          change_window(world, [](engine::PrimaryWindow& w) { w.focused = false; });
          break;
        // SDL sends this for size changes by the user and by the program alike, while RESIZED
        // covers only those from outside.
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          change_window(world, [&event](engine::PrimaryWindow& w) {
            w.width = static_cast<std::uint32_t>(event.window.data1);
            w.height = static_cast<std::uint32_t>(event.window.data2);
          });
          break;
        default: break;
      }
      break;
    default: break;
  }
}

bool loses_picture(const SDL_Event& event) {
  if (event.type != SDL_WINDOWEVENT) return false;
  switch (event.window.event) {
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_RESIZED:
    case SDL_WINDOWEVENT_SIZE_CHANGED: return true;
    default: return false;
  }
}

void apply_text_and_clipboard(engine::World& world) {
  const bool wanted = world.resource<engine::TextInput>().wanted;
  // This runs after each frame, so SDL is called only when its state differs from the wanted one.
  if (wanted != (SDL_IsTextInputActive() == SDL_TRUE)) wanted ? SDL_StartTextInput() : SDL_StopTextInput();
  engine::Clipboard& clipboard = world.resource<engine::Clipboard>();
  if (clipboard.copy.empty()) return;
  SDL_SetClipboardText(clipboard.copy.c_str());
  // Cleared so that the next frame does not set the same text again over something another program
  // has copied since.
  clipboard.copy.clear();
}

}  // namespace platform
