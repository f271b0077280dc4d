#pragma once
// The arithmetic of what the world camera and the UI layer show: plain
// numbers, no GPU, so it can be checked on its own.
#include <array>

#include "engine/render.h"

namespace platform {

// Column-major, as the GPU reads it.
using Mat4 = std::array<float, 16>;

struct Rect {
  float min_x = 0.0f;
  float min_y = 0.0f;
  float max_x = 0.0f;
  float max_y = 0.0f;
};

// What a 2D camera shows in a window of the given logical size.
struct WorldView {
  Rect visible;            // world units, y up
  float nearest_z = 0.0f;  // world z drawn: nearest_z down to farthest_z
  float farthest_z = 0.0f;
  Mat4 clip_from_world{};
  engine::Vec2 pixel;  // world units one window pixel spans, across and up
};

// The camera looks down -z from its translation; the projection is centred on
// it and shows width x height pixels times the projection scale (and the
// camera's own x/y scale) in world units.
WorldView world_view(const engine::Transform& camera, const engine::OrthographicProjection& projection, float width,
                     float height);

// Whether anything inside `bounds` at depth z can appear in the view.
bool in_view(const WorldView& view, const Rect& bounds, float z);

// The world rectangle a tilemap covers: tile centres on its grid from the
// translation, each tile extending half a tile around its centre.
Rect tilemap_bounds(const engine::Tilemap& tilemap, const engine::Transform& transform);

// Window pixels (origin at the top-left, y down) to clip space.
Mat4 clip_from_window(float width, float height);

// Pictures per atlas row: how many whole tiles (with their spacing) fit
// across the image.
std::uint32_t atlas_columns(std::uint32_t image_width, float tile_width, float spacing_x);
std::uint32_t atlas_rows(std::uint32_t image_height, float tile_height, float spacing_y);

}  // namespace platform
