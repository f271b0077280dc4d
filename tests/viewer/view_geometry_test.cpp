/*
 * Checks the arithmetic that links a window pixel, camera space, tiles, chunks and world tiles,
 * using tables of numbers worked out by hand. One test sends a pixel through the whole chain, each
 * step taking the computed result of the step before, so an early error also shows further down.
 * The others test single links: chunk rounding, the rectangle a window shows, and the edge
 * conversions. No app or window is started; a bare transform and projection are enough.
 */
#include "viewer/view_geometry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace {

// Half the window is 400 by 300, both exact as floats, so the pixel offsets in the tables carry no
// rounding of their own.
constexpr float window_width = 800.0f;
constexpr float window_height = 600.0f;

// Takes the defaults of CameraProps. The world tiles in the tables are written out from these
// values, so changing the defaults means working those numbers out again.
constexpr CameraProps start_props{};  // 0x40000000 = 1073741824, 0x80d00000 = 2161115136
constexpr CameraProps world_start{0, 0};
// With this origin the last world tile is relative tile 2^20 - 1, reached at camera 16777200. That
// is just below 2^24, where neighbouring floats are still 1 apart; above it they are 2 apart.
constexpr CameraProps world_end{0xfff00000u, 0xfff00000u};  // 4293918720 = 2^32 - 2^20

// A window pixel followed all the way to its world tile, in an 800 x 600
// window. Expected values by hand: camera = translation + (pixel - half the
// window) * scale (y flipped), tile = floor((camera + 8) / 16),
// chunk = floor(tile / 16), world = origin + tile.
struct Pointer {
  // Scale is camera units per pixel: at scale 2, pixel 0 lies 800 units left of the centre instead
  // of 400.
  float translation_x, translation_y, scale, pixel_x, pixel_y;
};
// The expected result of each step, in the order the steps run. The world tile is given even when
// it lies outside the world, as -1 or 4294967296, and inside is true only if both axes are in
// range.
struct Followed {
  engine::Vec2 camera;
  RelativeTile tile;
  RelativeChunk chunk;
  UncheckedWorldTile world;
  bool inside;
};
struct PointerCase {
  const char* name;
  CameraProps props;
  Pointer pointer;
  Followed expected;
};

// The cases sit on both sides of each boundary: tile and chunk edges, the ends of the world, and
// the point where floats stop holding every whole number.
TEST(ViewGeometry, PointerToCameraTileChunkAndWorldTile) {
  const PointerCase cases[] = {
      {"window centre", start_props, {0, 0, 1, 400, 300}, {{0, 0}, {0, 0}, {0, 0}, {1073741824, 2161115136}, true}},
      // (-400 + 8) / 16 = -24.5, (300 + 8) / 16 = 19.25
      {"top-left corner",
       start_props,
       {0, 0, 1, 0, 0},
       {{-400, 300}, {-25, 19}, {-2, 1}, {1073741799, 2161115155}, true}},
      // (400 + 8) / 16 = 25.5, (-300 + 8) / 16 = -18.25
      {"bottom-right corner",
       start_props,
       {0, 0, 1, 800, 600},
       {{400, -300}, {25, -19}, {1, -2}, {1073741849, 2161115117}, true}},
      // (-800 + 8) / 16 = -49.5, (600 + 8) / 16 = 38; -50 / 16 = -3.125
      {"top-left corner zoomed out twice",
       start_props,
       {0, 0, 2, 0, 0},
       {{-800, 600}, {-50, 38}, {-4, 2}, {1073741774, 2161115174}, true}},
      {"chunk 0 begins at -8",
       start_props,
       {0, 0, 1, 392, 308},
       {{-8, -8}, {0, 0}, {0, 0}, {1073741824, 2161115136}, true}},
      {"just before -8 lies chunk -1",
       start_props,
       {0, 0, 1, 391.5f, 308.5f},
       {{-8.5f, -8.5f}, {-1, -1}, {-1, -1}, {1073741823, 2161115135}, true}},
      // (247.5 + 8) / 16 = 15.97
      {"just before 248 lies chunk 0",
       start_props,
       {0, 0, 1, 647.5f, 52.5f},
       {{247.5f, 247.5f}, {15, 15}, {0, 0}, {1073741839, 2161115151}, true}},
      {"chunk 1 begins at 248",
       start_props,
       {0, 0, 1, 648, 52},
       {{248, 248}, {16, 16}, {1, 1}, {1073741840, 2161115152}, true}},
      // (2^24 + 8) / 16 = 1048576.5, (-2^24 + 8) / 16 = -1048575.5
      {"translation +2^24, -2^24",
       start_props,
       {16777216, -16777216, 1, 400, 300},
       {{16777216, -16777216}, {1048576, -1048576}, {65536, -65536}, {1074790400, 2160066560}, true}},
      // 2^24 + 3 is no float: it rounds to the even neighbour, 2^24 + 4.
      {"three pixels off at +-2^24",
       start_props,
       {16777216, -16777216, 1, 403, 303},
       {{16777220, -16777220}, {1048576, -1048576}, {65536, -65536}, {1074790400, 2160066560}, true}},
      {"world tile 0", world_start, {0, 0, 1, 400, 300}, {{0, 0}, {0, 0}, {0, 0}, {0, 0}, true}},
      {"below and left of world tile 0",
       world_start,
       {0, 0, 1, 391.5f, 308.5f},
       {{-8.5f, -8.5f}, {-1, -1}, {-1, -1}, {-1, -1}, false}},
      // (16777200 + 8) / 16 = 1048575.5; 4293918720 + 1048575 = 2^32 - 1
      {"world tile 2^32 - 1",
       world_end,
       {16777200, 16777200, 1, 400, 300},
       {{16777200, 16777200}, {1048575, 1048575}, {65535, 65535}, {4294967295, 4294967295}, true}},
      {"one beyond 2^32 - 1",
       world_end,
       {16777216, 16777216, 1, 400, 300},
       {{16777216, 16777216}, {1048576, 1048576}, {65536, 65536}, {4294967296, 4294967296}, false}},
      {"beyond the world above only",
       world_end,
       {16777200, 16777216, 1, 400, 300},
       {{16777200, 16777216}, {1048575, 1048576}, {65535, 65536}, {4294967295, 4294967296}, false}},
      {"beyond the world right only",
       world_end,
       {16777216, 16777200, 1, 400, 300},
       {{16777216, 16777200}, {1048576, 1048575}, {65536, 65535}, {4294967296, 4294967295}, false}},
  };
  for (const PointerCase& c : cases) {
    SCOPED_TRACE(c.name);
    engine::Transform camera;
    camera.translation = engine::Vec3{c.pointer.translation_x, c.pointer.translation_y, 0.0f};
    engine::OrthographicProjection projection;
    projection.scale = c.pointer.scale;
    const engine::Vec2 at =
        camera_at_pixel(camera, projection, window_width, window_height, c.pointer.pixel_x, c.pointer.pixel_y);
    // Compared without a tolerance, since each expected coordinate is exactly representable as a
    // float, the halves included.
    EXPECT_EQ(at, c.expected.camera);
    const RelativeTile tile = tile_at_camera(at);
    EXPECT_EQ(tile, c.expected.tile);
    EXPECT_EQ(chunk_of_tile(tile), c.expected.chunk);
    // The sum must not wrap at 32 bits: 4293918720 + 1048576 has to give 4294967296 and not 0, or
    // the tile past the end would pass for world tile 0.
    const UncheckedWorldTile world = world_tile_at(c.props, tile);
    EXPECT_EQ(world, c.expected.world);
    const std::optional<WorldTile> inside = inside_world(world);
    // A mismatch ends the whole test here, so the cases after it do not run.
    ASSERT_EQ(inside.has_value(), c.expected.inside);
    if (inside) {
      // The expected coordinate is cast so that both sides are unsigned; it cannot be negative
      // here, as the case was expected inside.
      EXPECT_EQ(inside->x, static_cast<std::uint64_t>(c.expected.world.x));
      EXPECT_EQ(inside->y, static_cast<std::uint64_t>(c.expected.world.y));
    }
  }
}

struct ChunkCase {
  std::int64_t tile;
  std::int64_t chunk;
};

// Negative tiles tell rounding down from the truncation of C++ division: -1 / 16 truncates to 0,
// but tile -1 belongs to chunk -1, and -17 to chunk -2.
TEST(ViewGeometry, ChunksHoldSixteenTilesRoundingDown) {
  const ChunkCase cases[] = {{-17, -2}, {-16, -1}, {-1, -1}, {0, 0}, {15, 0}, {16, 1}, {31, 1}, {32, 2}};
  for (const ChunkCase& c : cases) {
    // The parentheses around RelativeChunk are needed: without them the macro would take the comma
    // inside the braces as separating its arguments.
    EXPECT_EQ(chunk_of_tile({c.tile, c.tile}), (RelativeChunk{c.chunk, c.chunk})) << "tile " << c.tile;
  }
}

// The corners of the window in camera space: x from translation - 400 scale
// to translation + 400 scale, y from translation - 300 scale to + 300 scale.
struct RectCase {
  const char* name;
  float translation_x, translation_y;
  float camera_scale_x;
  float scale;
  engine::Vec2 low, high;
};

// In the second case the half width is 400 * 2 = 800 around 100, giving -700 to 900, and the half
// height 300 * 2 = 600 around -50, giving -650 to 550.
TEST(ViewGeometry, WindowShowsTheRectangleBetweenItsCorners) {
  const RectCase cases[] = {
      {"at the origin", 0, 0, 1, 1, {-400, -300}, {400, 300}},
      {"moved and zoomed out", 100, -50, 1, 2, {-700, -650}, {900, 550}},
      {"mirrored: the same rectangle", 100, -50, -1, 2, {-700, -650}, {900, 550}},
      {"zoomed in at -2^24", -16777216, 0, 1, 0.5f, {-16777416, -150}, {-16777016, 150}},
  };
  for (const RectCase& c : cases) {
    SCOPED_TRACE(c.name);
    engine::Transform camera;
    camera.translation = engine::Vec3{c.translation_x, c.translation_y, 0.0f};
    // A scale of -1 swaps the left and right corners, so low and high must be the smaller and
    // larger coordinates, whichever corner they come from.
    camera.scale.x = c.camera_scale_x;
    engine::OrthographicProjection projection;
    projection.scale = c.scale;
    const CameraRect shown = camera_rect_shown(camera, projection, window_width, window_height);
    EXPECT_EQ(shown.low, c.low);
    EXPECT_EQ(shown.high, c.high);
  }
}

// Edges between tiles lie at 16 k - 8 in camera space, chunk edges at 256 k - 8.
struct EdgeCase {
  double camera;
  double tiles;
};

// Tile positions are fractional here and not rounded down: camera 0 is the middle of tile 0, (0 +
// 8) / 16 = 0.5. Each tile pair is checked in both directions, so the two functions must undo each
// other.
TEST(ViewGeometry, TileAndChunkEdgesSitHalfATileBeforeTheGrid) {
  const EdgeCase tile_edges[] = {{-8, 0}, {0, 0.5}, {8, 1}, {248, 16}, {-264, -16}, {-24, -1}};
  for (const EdgeCase& c : tile_edges) {
    EXPECT_EQ(tiles_from_origin(c.camera), c.tiles) << "camera " << c.camera;
    EXPECT_EQ(camera_at_tile_edge(c.tiles), c.camera) << "tiles " << c.tiles;
  }
  // In this table the tiles field counts chunks: 256 * 8 - 8 = 2040.
  const EdgeCase chunk_edges[] = {{-8, 0}, {248, 1}, {-264, -1}, {-2056, -8}, {2040, 8}};
  for (const EdgeCase& c : chunk_edges) EXPECT_EQ(camera_at_chunk_edge(c.tiles), c.camera) << "chunks " << c.tiles;
}

}  // namespace
