#pragma once
// Mouse navigation beside the keys: dragging with the left button (the middle
// one in edit mode, where the left one paints) pans so
// that the world point under the pointer stays under it, and the wheel zooms
// about the pointer. Both keep to the bounds of the keys: projection scale
// never below 0.5, translation within +-2^24.
#include "engine/app.h"
#include "engine/render.h"
#include "viewer/camera.h"
#include "viewer/edit_mode.h"

namespace mouse_control {
// Projection scale per wheel notch: away from the user zooms in.
inline constexpr float wheel_factor = 1.25f;
// The wheel zooms out no farther than this (the keys may): at this scale the
// whole camera space fits in a window, and further notches would only run
// the scale towards infinity.
inline constexpr float wheel_max_scale = 8192.0f;
}  // namespace mouse_control

// Where a drag that started in the window last saw the pointer.
struct MouseDrag {
  bool active = false;
  float last_x = 0.0f;
  float last_y = 0.0f;
};

// Every frame, after movement: drag and wheel. In the frame of an origin jump
// the camera stays where the jump put it, as with the keys.
void mouse_navigation(engine::Res<engine::Mouse> mouse, engine::Res<engine::PrimaryWindow> window,
                      engine::Res<CameraProps> props, engine::Res<EditState> edits, engine::ResMut<MouseDrag> drag,
                      engine::Query<engine::Camera2d, engine::Transform, engine::OrthographicProjection> cameras);
