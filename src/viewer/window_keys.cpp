/*
 * Sets the chunk grid's spacing and offset, and carries key presses and the status text into the
 * grid and window resources, writing only when a key has just gone down or the text differs.
 */
#include "viewer/window_keys.h"

#include "viewer/debug_overlay.h"
#include "viewer/view_geometry.h"

engine::GridLines chunk_grid() {
  engine::GridLines grid;
  grid.spacing = engine::Vec2{static_cast<float>(pixels_per_chunk), static_cast<float>(pixels_per_chunk)};
  // Tile centres sit on multiples of 16, so the borders lie half a tile lower: -8, 248, 504.
  grid.offset = engine::Vec2{-static_cast<float>(half_tile_pixels), -static_cast<float>(half_tile_pixels)};
  return grid;
}

void window_keys(engine::Res<engine::Keyboard> keyboard, engine::ResMut<engine::GridLines> grid,
                 engine::ResMut<engine::PrimaryWindow> window, engine::Res<ChunkManager> chunks,
                 engine::Res<UserBuildManager> user_builds) {
  namespace keys = engine::keys;
  if (keyboard->just_pressed(keys::g)) grid.write().visible = !grid->visible;
  if (keyboard->just_pressed(keys::f11)) window.write().fullscreen = !window->fullscreen;
  if (keyboard->just_pressed(keys::f12)) window.write().screenshot_wanted = true;
  // Compared first: writing would mark the window changed every frame.
  std::string status = overlay_line(*chunks, *user_builds);
  if (status != window->status) window.write().status = std::move(status);
}
