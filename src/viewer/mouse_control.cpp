#include "viewer/mouse_control.h"

#include <algorithm>
#include <cmath>

#include "viewer/view_geometry.h"

namespace {

float clamp_translation(float v) {
  constexpr float limit = camera::translation_limit;
  return std::clamp(v, -limit, limit);
}

}  // namespace

void mouse_navigation(engine::Res<engine::Mouse> mouse, engine::Res<engine::PrimaryWindow> window,
                      engine::Res<CameraProps> props, engine::Res<EditState> edits, engine::ResMut<MouseDrag> drag,
                      engine::Query<engine::Camera2d, engine::Transform, engine::OrthographicProjection> cameras) {
  // In edit mode the left button paints; the middle one always pans.
  const bool left_pans = !edits->active;
  const bool held = (left_pans && mouse->pressed(engine::MouseButton::left)) || mouse->pressed(engine::MouseButton::middle);
  const bool starts = held && mouse->inside() &&
                      ((left_pans && mouse->just_pressed(engine::MouseButton::left)) ||
                       mouse->just_pressed(engine::MouseButton::middle));
  // A drag that starts this frame counts from where the button went down:
  // the pointer may have moved on within the same frame.
  MouseDrag from = *drag;
  if (starts) from = MouseDrag{true, mouse->pressed_x(), mouse->pressed_y()};
  // A drag that ends this frame goes as far as where the button went up.
  const float to_x = held ? mouse->x() : mouse->released_x();
  const float to_y = held ? mouse->y() : mouse->released_y();
  if (from.active) drag.write() = MouseDrag{held, mouse->x(), mouse->y()};
  // An origin jump has just put the camera on its new anchor.
  if (props.is_changed()) return;

  const float w = static_cast<float>(window->width);
  const float h = static_cast<float>(window->height);
  const float notches = mouse->inside() ? mouse->wheel() : 0.0f;
  cameras.each([&](engine::Entity, engine::Camera2d&, engine::Transform& t, engine::OrthographicProjection& p) {
    if (from.active) {
      // The pointer moved by (dx, dy) window pixels; the world follows it.
      t.translation.x = clamp_translation(t.translation.x - (to_x - from.last_x) * p.scale * t.scale.x);
      t.translation.y = clamp_translation(t.translation.y + (to_y - from.last_y) * p.scale * t.scale.y);
    }
    if (notches != 0.0f) {
      const engine::Vec2 anchor = camera_at_pixel(t, p, w, h, mouse->x(), mouse->y());
      float scale = p.scale * std::pow(mouse_control::wheel_factor, -notches);
      scale = std::min(scale, std::max(p.scale, mouse_control::wheel_max_scale));
      p.scale = std::max(scale, camera::min_scale);
      // Put the anchor back under the pointer at the new scale.
      t.translation.x = clamp_translation(anchor.x - (mouse->x() - 0.5f * w) * p.scale * t.scale.x);
      t.translation.y = clamp_translation(anchor.y - (0.5f * h - mouse->y()) * p.scale * t.scale.y);
    }
  });
}
