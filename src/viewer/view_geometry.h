#pragma once
// Where things are on screen. Four spaces meet here: window pixels (logical
// pixels from the window's top-left corner, y down); camera space, the
// engine's 2D world (floats, y up) in which the camera pans; tiles and chunks
// counted from the camera origin (CameraProps), whole numbers that may run
// off the world; and world tiles.
//
// A world tile is 16 camera-space units on a side and a chunk 256
// (pixels_per_chunk). Tilemaps centre each tile on its grid point: tile
// (i, j) of the chunk at (256 cx, 256 cy) covers the 16 units centred on
// (256 cx + 16 i, 256 cy + 16 j), so the chunk spans from 8 units before its
// translation to 248 after it on both axes, and the edges between tiles lie
// at 16 k - 8.
#include <cstdint>
#include <optional>

#include "engine/render.h"
#include "viewer/camera.h"
#include "viewer/registry.h"
#include "world/chunk.h"

inline constexpr std::int32_t tile_pixels = pixels_per_chunk / static_cast<std::int32_t>(chunk_tiles);
inline constexpr std::int32_t half_tile_pixels = tile_pixels / 2;

// The camera-space point shown at a window pixel in a window of the given
// logical size.
engine::Vec2 camera_at_pixel(const engine::Transform& camera, const engine::OrthographicProjection& projection,
                             float window_width, float window_height, float pixel_x, float pixel_y);

// What a window of the given logical size shows, in camera space: the
// corners nearest to and farthest from minus infinity.
struct CameraRect {
  engine::Vec2 low;
  engine::Vec2 high;
};
CameraRect camera_rect_shown(const engine::Transform& camera, const engine::OrthographicProjection& projection,
                             float window_width, float window_height);

// Tiles from the camera origin to a camera-space coordinate, on either axis;
// whole numbers fall on the edges between tiles.
double tiles_from_origin(double camera);
// The camera-space coordinate of the tile edge that many tiles from the
// camera origin.
double camera_at_tile_edge(double tiles);
// The camera-space coordinate of the left (or bottom) edge of the chunk that
// many chunks from the camera origin.
double camera_at_chunk_edge(double chunks);

// A tile or a chunk counted from the camera origin, in 64 bits so that every
// camera-space point has one.
struct RelativeTile {
  std::int64_t x = 0;
  std::int64_t y = 0;
  friend bool operator==(RelativeTile, RelativeTile) = default;
};
struct RelativeChunk {
  std::int64_t x = 0;
  std::int64_t y = 0;
  friend bool operator==(RelativeChunk, RelativeChunk) = default;
};

RelativeTile tile_at_camera(engine::Vec2 point);
// The chunk holding the tile: 16 tiles a chunk, rounding towards minus
// infinity, so tiles -16 to -1 lie in chunk -1.
RelativeChunk chunk_of_tile(RelativeTile tile);

// A world tile that may lie off the world: columns and rows outside
// 0 .. 2^32 - 1 name no tile.
struct UncheckedWorldTile {
  std::int64_t x = 0;
  std::int64_t y = 0;
  friend bool operator==(UncheckedWorldTile, UncheckedWorldTile) = default;
};
UncheckedWorldTile world_tile_at(const CameraProps& props, RelativeTile tile);
// The tile, or nothing when it lies outside the world.
std::optional<WorldTile> inside_world(UncheckedWorldTile tile);
