/*
 * Draws one frame from four parts: images, tilemaps, grid and text. prepare() lets each part list
 * what it would draw and report a change; draw() then clears the framebuffer and paints those
 * lists back to front. Both public entry points run them in that order, one of them skipping
 * draw() when nothing changed.
 */
#include "platform/renderer.h"

#include <optional>

#include "engine/query.h"
#include "engine/render.h"
#include "platform/view.h"

namespace platform {

bool Renderer::prepare(engine::World& world, const engine::AssetServer& assets, const Viewport& viewport) {
  viewport_ = viewport;
  bool changed = !drawn_any_ || !(viewport == drawn_viewport_);
  // Without an area no part prepares; draw() stops after the clear on the same test, so old lists
  // are not painted.
  if (viewport.width <= 0.0f || viewport.height <= 0.0f) return changed;

  std::optional<WorldView> view;
  engine::Vec3 camera_at;
  engine::Query<engine::Camera2d, engine::Transform, engine::OrthographicProjection> cameras(world);
  cameras.each(
      [&](engine::Entity, engine::Camera2d&, engine::Transform& transform, engine::OrthographicProjection& projection) {
        // Only the first camera the query yields counts.
        if (view) return;
        view = world_view(transform, projection, viewport.width, viewport.height);
        camera_at = transform.translation;
      });
  const WorldView* shown = view ? &*view : nullptr;
  // Every part prepares, whatever the others found.
  changed |= images_.prepare(world, shown);
  changed |= tilemaps_.prepare(world, assets, shown);
  changed |= grid_.prepare(world, shown, camera_at.x, camera_at.y, viewport.drawable_width, viewport.drawable_height);
  changed |= text_.prepare(world, assets, viewport.width, viewport.height);
  return changed;
}

void Renderer::draw() {
  drawn_any_ = true;
  drawn_viewport_ = viewport_;
  glViewport(0, 0, viewport_.drawable_width, viewport_.drawable_height);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  // Alpha has its own factors so that an opaque target stays opaque: source alpha 0.5 gives 0.5 +
  // 1 x 0.5 = 1, where GL_SRC_ALPHA would give 0.75.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  const engine::Color& clear = engine::background_color;
  glClearColor(clear.r, clear.g, clear.b, clear.a);
  glClear(GL_COLOR_BUFFER_BIT);
  if (viewport_.width <= 0.0f || viewport_.height <= 0.0f) return;
  images_.draw();
  tilemaps_.draw();
  grid_.draw();
  text_.draw();
}

void Renderer::render(engine::World& world, const engine::AssetServer& assets, const Viewport& viewport) {
  prepare(world, assets, viewport);
  draw();
}

bool Renderer::render_if_changed(engine::World& world, const engine::AssetServer& assets, const Viewport& viewport) {
  // The drawn state is left alone here, so the next frame still compares with the picture last
  // drawn.
  if (!prepare(world, assets, viewport)) return false;
  draw();
  return true;
}

}  // namespace platform
