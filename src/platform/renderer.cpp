#include "platform/renderer.h"

#include <optional>

#include "engine/query.h"
#include "engine/render.h"
#include "platform/view.h"

namespace platform {

void Renderer::render(engine::World& world, const engine::AssetServer& assets, const Viewport& viewport) {
  glViewport(0, 0, viewport.drawable_width, viewport.drawable_height);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  const engine::Color& clear = engine::background_color;
  glClearColor(clear.r, clear.g, clear.b, clear.a);
  glClear(GL_COLOR_BUFFER_BIT);
  if (viewport.width <= 0.0f || viewport.height <= 0.0f) return;

  std::optional<WorldView> view;
  engine::Vec3 camera_at;
  engine::Query<engine::Camera2d, engine::Transform, engine::OrthographicProjection> cameras(world);
  cameras.each(
      [&](engine::Entity, engine::Camera2d&, engine::Transform& transform, engine::OrthographicProjection& projection) {
        if (view) return;
        view = world_view(transform, projection, viewport.width, viewport.height);
        camera_at = transform.translation;
      });
  images_.render(world, view ? &*view : nullptr);
  tilemaps_.render(world, assets, view ? &*view : nullptr);
  if (view) grid_.render(world, *view, camera_at.x, camera_at.y, viewport.drawable_width, viewport.drawable_height);
  text_.render(world, assets, viewport.width, viewport.height);
}

}  // namespace platform
