/*
 * Computes what a camera shows, which rectangle a tilemap covers, whether the two meet, and how
 * many pictures fit in an atlas. The functions keep no state: in_view tests a rectangle such as
 * tilemap_bounds returns against the view built by world_view.
 */
#include "platform/view.h"

#include <algorithm>
#include <cmath>

namespace platform {

WorldView world_view(const engine::Transform& camera, const engine::OrthographicProjection& projection, float width,
                     float height) {
  // A 1280-pixel width at projection scale 2 and camera scale 1 gives a half width of 1280 world
  // units. Width, height and scales must not be zero, as the matrix divides by the halves.
  const float half_w = 0.5f * width * projection.scale * camera.scale.x;
  const float half_h = 0.5f * height * projection.scale * camera.scale.y;
  const float cx = camera.translation.x;
  const float cy = camera.translation.y;
  WorldView view;
  view.visible = Rect{cx - half_w, cy - half_h, cx + half_w, cy + half_h};
  view.nearest_z = camera.translation.z - projection.near;
  view.farthest_z = camera.translation.z - projection.far;
  view.pixel = engine::Vec2{std::abs(projection.scale * camera.scale.x), std::abs(projection.scale * camera.scale.y)};

  // Depth d = camera z - z runs from near (clip -1) to far (clip +1).
  const float depth_range = projection.far - projection.near;
  Mat4& m = view.clip_from_world;
  m = {};
  m[0] = 1.0f / half_w;
  m[5] = 1.0f / half_h;
  // With the camera at z 10, near 0 and far 100, this is -0.02 and m[14] is -0.8, so z 10 maps to
  // -1 and z -90 to +1.
  m[10] = -2.0f / depth_range;
  m[12] = -cx / half_w;
  m[13] = -cy / half_h;
  m[14] = -1.0f + 2.0f * (camera.translation.z - projection.near) / depth_range;
  m[15] = 1.0f;
  return view;
}

bool in_view(const WorldView& view, const Rect& bounds, float z) {
  // Bounds that merely touch an edge are out, while both depth limits are in.
  return bounds.max_x > view.visible.min_x && bounds.min_x < view.visible.max_x && bounds.max_y > view.visible.min_y &&
         bounds.min_y < view.visible.max_y && z <= view.nearest_z && z >= view.farthest_z;
}

Rect tilemap_bounds(const engine::Tilemap& tilemap, const engine::Transform& transform) {
  const float half_x = 0.5f * tilemap.tile_size.x;
  const float half_y = 0.5f * tilemap.tile_size.y;
  // The guard stops width - 1 from passing below zero; an empty map gets the bounds of a single
  // tile.
  const float last_x = static_cast<float>(tilemap.width == 0 ? 0 : tilemap.width - 1) * tilemap.grid_size.x;
  const float last_y = static_cast<float>(tilemap.height == 0 ? 0 : tilemap.height - 1) * tilemap.grid_size.y;
  // A negative scale mirrors the map, so the corners may swap.
  const float x0 = transform.translation.x + -half_x * transform.scale.x;
  const float x1 = transform.translation.x + (last_x + half_x) * transform.scale.x;
  const float y0 = transform.translation.y + -half_y * transform.scale.y;
  const float y1 = transform.translation.y + (last_y + half_y) * transform.scale.y;
  // Sorted because in_view relies on min being below max. 32 tiles of 16 on a grid of 16 span -8
  // to 504, and at scale -1 they span -504 to 8.
  return Rect{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
}

Mat4 clip_from_window(float width, float height) {
  Mat4 m{};
  m[0] = 2.0f / width;
  // Negative to turn y upwards: in an 800 x 600 window, 0, 0 maps to -1, 1 and 800, 600 to 1, -1.
  m[5] = -2.0f / height;
  m[10] = 1.0f;
  m[12] = -1.0f;
  m[13] = 1.0f;
  m[15] = 1.0f;
  return m;
}

namespace {
std::uint32_t whole_pictures(std::uint32_t image_side, float tile, float spacing) {
  // Written as negations so that NaN also gives 0, and the division below never meets a zero
  // divisor.
  if (!(tile > 0.0f) || !(spacing >= 0.0f)) return 0;
  // The last picture needs no spacing after it.
  return static_cast<std::uint32_t>(std::floor((static_cast<float>(image_side) + spacing) / (tile + spacing)));
}
}  // namespace

std::uint32_t atlas_columns(std::uint32_t image_width, float tile_width, float spacing_x) {
  return whole_pictures(image_width, tile_width, spacing_x);
}

std::uint32_t atlas_rows(std::uint32_t image_height, float tile_height, float spacing_y) {
  return whole_pictures(image_height, tile_height, spacing_y);
}

}  // namespace platform
