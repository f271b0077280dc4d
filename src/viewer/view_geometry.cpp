/*
 * Turns window pixels into camera space, camera space into tiles and chunks counted from the
 * camera origin, and those tiles into world tiles. The steps chain as camera_at_pixel,
 * tile_at_camera, world_tile_at and inside_world, and only the last one checks the world's limits.
 * No state is kept between calls.
 */
#include "viewer/view_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Integer division truncates towards zero, so one comes off when there is a remainder and the
// signs differ: -1 / 16 is 0, made -1, while -16 / 16 leaves no remainder and stays -1.
std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

engine::Vec2 camera_at_pixel(const engine::Transform& camera, const engine::OrthographicProjection& projection,
                             float window_width, float window_height, float pixel_x, float pixel_y) {
  return engine::Vec2{camera.translation.x + (pixel_x - 0.5f * window_width) * projection.scale * camera.scale.x,
                      camera.translation.y + (0.5f * window_height - pixel_y) * projection.scale * camera.scale.y};
}

CameraRect camera_rect_shown(const engine::Transform& camera, const engine::OrthographicProjection& projection,
                             float window_width, float window_height) {
  const engine::Vec2 a = camera_at_pixel(camera, projection, window_width, window_height, 0.0f, window_height);
  const engine::Vec2 b = camera_at_pixel(camera, projection, window_width, window_height, window_width, 0.0f);
  // Sorted on each axis, so low stays at or below high even if a scale is negative.
  return CameraRect{engine::Vec2{std::min(a.x, b.x), std::min(a.y, b.y)},
                    engine::Vec2{std::max(a.x, b.x), std::max(a.y, b.y)}};
}

double tiles_from_origin(double camera) { return (camera + half_tile_pixels) / tile_pixels; }

double camera_at_tile_edge(double tiles) { return tile_pixels * tiles - half_tile_pixels; }

double camera_at_chunk_edge(double chunks) { return pixels_per_chunk * chunks - half_tile_pixels; }

RelativeTile tile_at_camera(engine::Vec2 point) {
  const auto tile_of = [](float camera) {
    // A bare cast would truncate: -9 gives -0.0625, which must become tile -1, not 0.
    return static_cast<std::int64_t>(std::floor(tiles_from_origin(static_cast<double>(camera))));
  };
  return RelativeTile{tile_of(point.x), tile_of(point.y)};
}

RelativeChunk chunk_of_tile(RelativeTile tile) {
  return RelativeChunk{floor_div(tile.x, chunk_tiles), floor_div(tile.y, chunk_tiles)};
}

UncheckedWorldTile world_tile_at(const CameraProps& props, RelativeTile tile) {
  return UncheckedWorldTile{std::int64_t{props.origin_x} + tile.x, std::int64_t{props.origin_y} + tile.y};
}

std::optional<WorldTile> inside_world(UncheckedWorldTile tile) {
  constexpr std::int64_t world_max = std::numeric_limits<std::uint32_t>::max();
  // Checked before the casts, which would wrap 2^32 to 0.
  if (tile.x < 0 || tile.x > world_max || tile.y < 0 || tile.y > world_max) return std::nullopt;
  return WorldTile{static_cast<std::uint32_t>(tile.x), static_cast<std::uint32_t>(tile.y)};
}
