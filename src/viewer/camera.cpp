#include "viewer/camera.h"

#include <cstdint>
#include <limits>

#include "viewer/view_geometry.h"

namespace {

using engine::KeyCode;

struct Jump {
  KeyCode key;
  bool vertical;
  std::int64_t direction;
};

// Examined in this order; the first one that stays inside the world wins.
constexpr Jump jumps[] = {
    {engine::keys::i, true, +1},
    {engine::keys::j, false, -1},
    {engine::keys::k, true, -1},
    {engine::keys::l, false, +1},
};

}  // namespace

CameraPlace camera_place_of(WorldTile tile) {
  constexpr std::uint32_t anchor_step = 1048576;
  CameraPlace place;
  place.props.origin_x = tile.x - tile.x % anchor_step;
  place.props.origin_y = tile.y - tile.y % anchor_step;
  // Tiles are centred on their grid points; below 2^20 tiles from the anchor
  // every centre is a whole float.
  constexpr auto tile_units = static_cast<std::uint32_t>(tile_pixels);
  place.x = static_cast<float>((tile.x - place.props.origin_x) * tile_units);
  place.y = static_cast<float>((tile.y - place.props.origin_y) * tile_units);
  return place;
}

void startup(engine::Commands& commands, engine::Res<CameraStart> start) {
  engine::Transform transform;
  transform.translation = engine::Vec3{start->x, start->y, camera::start_height};
  engine::OrthographicProjection projection;
  projection.scale = start->scale;
  commands.spawn(engine::Camera2d{}, transform, projection);
}

void movement(engine::Res<engine::Time> time, engine::Res<engine::Keyboard> keyboard, engine::ResMut<CameraProps> props,
              engine::Query<engine::Camera2d, engine::Transform, engine::OrthographicProjection> cameras) {
  namespace keys = engine::keys;
  // Ctrl makes the keys commands (Ctrl+S, Ctrl+Z): they do not move the
  // camera, not even once Ctrl is up and the key not yet.
  if (keyboard->pressed(keys::left_ctrl) || keyboard->pressed(keys::right_ctrl)) return;
  const auto held = [&](engine::KeyCode k) { return keyboard->pressed(k) && !keyboard->held_in_ctrl_chord(k); };
  const float speed = keyboard->pressed(keys::left_shift) ? camera::speed_shift : camera::speed_normal;

  const std::int64_t step = std::int64_t{static_cast<std::uint32_t>(speed)} * camera::jump_unit;
  for (const Jump& jump : jumps) {
    if (!keyboard->just_pressed(jump.key) || keyboard->just_pressed_with_ctrl(jump.key)) continue;
    const std::uint32_t current = jump.vertical ? props->origin_y : props->origin_x;
    const std::int64_t next = std::int64_t{current} + jump.direction * step;
    if (next < 0 || next > std::int64_t{std::numeric_limits<std::uint32_t>::max()}) continue;
    CameraProps& moved = props.write();
    (jump.vertical ? moved.origin_y : moved.origin_x) = static_cast<std::uint32_t>(next);
    // The camera lands on the new anchor; pan and zoom wait for the next frame.
    cameras.each([](engine::Entity, engine::Camera2d&, engine::Transform& t, engine::OrthographicProjection&) {
      t.translation.x = 0.0f;
      t.translation.y = 0.0f;
    });
    return;
  }

  float dir_x = 0.0f;
  float dir_y = 0.0f;
  if (held(keys::a)) dir_x -= speed;
  if (held(keys::d)) dir_x += speed;
  if (held(keys::w)) dir_y += speed;
  if (held(keys::s)) dir_y -= speed;
  const bool zoom_out = held(keys::z);
  const bool zoom_in = held(keys::x);
  const float dt = time->delta_seconds;

  cameras.each([&](engine::Entity, engine::Camera2d&, engine::Transform& t, engine::OrthographicProjection& p) {
    if (zoom_out) p.scale += camera::zoom_step;
    if (zoom_in) p.scale -= camera::zoom_step;
    if (p.scale < camera::min_scale) p.scale = camera::min_scale;

    t.translation.x += dir_x * dt * camera::pan_rate;
    t.translation.y += dir_y * dt * camera::pan_rate;

    constexpr float limit = camera::translation_limit;
    if (t.translation.x > limit) t.translation.x = limit;
    if (t.translation.y > limit) t.translation.y = limit;
    if (t.translation.x < -limit) t.translation.x = -limit;
    if (t.translation.y < -limit) t.translation.y = -limit;
  });
}
