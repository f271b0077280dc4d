#pragma once
// The one 2D camera and its keyboard control. The camera pans and zooms
// inside its own coordinate space; CameraProps anchors that space in the
// 32-bit world, and an origin jump moves the anchor itself.
#include <cstdint>

#include "engine/app.h"
#include "engine/render.h"
#include "world/chunk.h"

// The world tile at camera-space (0, 0). Both fields stay multiples of
// 1048576: they start so and every jump moves them by such a multiple.
struct CameraProps {
  std::uint32_t origin_x = 0x40000000;
  std::uint32_t origin_y = 0x80D00000;
};

namespace camera {
inline constexpr float speed_normal = 4.0f;
inline constexpr float speed_shift = 64.0f;
inline constexpr float pan_rate = 500.0f;  // units per second per unit of speed
inline constexpr float zoom_step = 0.1f;   // projection scale per frame
inline constexpr float min_scale = 0.5f;
inline constexpr float translation_limit = 16777216.0f;  // 2^24: beyond it floats lose whole pixels
inline constexpr std::uint32_t jump_unit = 262144;       // tiles per unit of speed
inline constexpr float start_height = 1.0f;
}  // namespace camera

// Where the camera starts: camera-space centre and projection scale. The
// default is the viewer's first screen, (0, 0) at scale 1.
struct CameraStart {
  float x = 0.0f;
  float y = 0.0f;
  float scale = 1.0f;
};

// The anchor and camera-space centre that put world tile `tile` in the middle
// of the window: the anchor is the tile rounded down to a multiple of 1048576
// on both axes, which keeps the centre within the camera's translation limit.
struct CameraPlace {
  CameraProps props;
  float x = 0.0f;
  float y = 0.0f;
};
CameraPlace camera_place_of(WorldTile tile);

// Startup: spawns the camera at the start place with its projection scale.
void startup(engine::Commands& commands, engine::Res<CameraStart> start);

// Every frame: one origin jump (I, J, K, L; the first one that stays inside
// the world), or else pan (A, D, W, S, faster with left Shift) and zoom (Z, X);
// nothing while Ctrl is held.
void movement(engine::Res<engine::Time> time, engine::Res<engine::Keyboard> keyboard, engine::ResMut<CameraProps> props,
              engine::Query<engine::Camera2d, engine::Transform, engine::OrthographicProjection> cameras);
