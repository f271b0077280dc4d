#include "platform/events.h"

#include "engine/headless.h"
#include "engine/input.h"

namespace platform {

static_assert(engine::keys::escape == SDLK_ESCAPE);
static_assert(engine::keys::a == SDLK_a && engine::keys::z == SDLK_z);
static_assert(engine::keys::left_shift == SDLK_LSHIFT && engine::keys::right_shift == SDLK_RSHIFT);

namespace {

// Window state changes mark the resource changed, as a system's write would.
template <class F>
void change_window(engine::World& world, F&& change) {
  auto& cell = world.resource_cell<engine::PrimaryWindow>();
  change(cell.value);
  cell.changed_tick = world.advance_tick();
}

}  // namespace

void apply_event(engine::World& world, const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT: change_window(world, [](engine::PrimaryWindow& w) { w.open = false; }); break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      engine::apply_key_event(world.resource<engine::Keyboard>(),
                              engine::KeyEvent{event.key.keysym.sym, event.type == SDL_KEYDOWN, event.key.repeat != 0});
      break;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE: change_window(world, [](engine::PrimaryWindow& w) { w.open = false; }); break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          change_window(world, [](engine::PrimaryWindow& w) { w.focused = true; });
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          world.resource<engine::Keyboard>().release_all();
          change_window(world, [](engine::PrimaryWindow& w) { w.focused = false; });
          break;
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

}  // namespace platform
