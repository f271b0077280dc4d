#pragma once
// The world map pyramid: the whole 2^32 x 2^32-tile world at every scale, as
// 256 x 256-pixel tiles addressed (z, x, y). A tile at zoom z covers
// S x S world tiles, S = 2^(32 - z); x counts right from world column 0 and
// y down from the top of the world, so tile (z, x, y) shows the world tile
// columns [x S, (x + 1) S) and rows [2^32 - (y + 1) S, 2^32 - y S).
//
// z = 28 is one chunk per tile at 16 pixels per world tile, as the viewer
// draws it at scale 1. From 24 to 28 a tile is the region export at
// 2^(z - 24) pixels per tile, pixel for pixel. From 20 to 23 a pixel is the
// rounded average of the one-pixel-per-tile colours it covers (z = 20: one
// pixel per chunk). Below 20 a pixel is the z = 20 colour of the one chunk
// whose bottom-left corner is the pixel's centre, so no tile costs more than
// 65,536 chunks whatever its zoom.
//
//   const MapTiler tiler(atlas);
//   const auto builds = BuildIndex::read(assets);
//   engine::Image tile = tiler.make({24, x, y}, *builds, &pool);
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "base/diagnostic.h"
#include "base/worker_pool.h"
#include "builds/tint.h"
#include "engine/render.h"
#include "maps/chunk_pictures.h"
#include "world/mineral.h"

inline constexpr std::uint32_t map_tile_pixels = 256;  // per side
inline constexpr std::uint32_t map_tile_max_zoom = 28;
// At and above it a pixel is at most one world tile.
inline constexpr std::uint32_t map_tile_exact_zoom = 24;
// At and above it every chunk of the tile is generated.
inline constexpr std::uint32_t map_tile_chunk_zoom = 20;

struct MapTileAddress {
  std::uint32_t z = 0;
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  friend bool operator==(MapTileAddress, MapTileAddress) = default;
};

// A map tile address as one number (z, x and y each have their own bits).
inline std::uint64_t map_tile_key(MapTileAddress a) {
  return std::uint64_t{a.z} << 56 | std::uint64_t{a.x} << 28 | std::uint64_t{a.y};
}

// The world tiles a tile covers: columns [left, left + side), rows
// [bottom, bottom + side). 64-bit, since z = 0 covers all 2^32.
struct MapTileArea {
  std::uint64_t left = 0;
  std::uint64_t bottom = 0;
  std::uint64_t side = 0;
};
// The address must have no map_tile_problem.
MapTileArea map_tile_area(MapTileAddress address);

// A rectangle of world tiles: columns [left, left + width), rows [bottom, bottom + height).
struct WorldRect {
  std::uint64_t left = 0;
  std::uint64_t bottom = 0;
  std::uint64_t width = 0;
  std::uint64_t height = 0;
};

// The tiles of one zoom that cover a region: x in [x0, x1], y in [y0, y1].
struct MapTileRange {
  std::uint32_t z;
  std::uint64_t x0, x1, y0, y1;
  std::uint64_t count() const { return (x1 - x0 + 1) * (y1 - y0 + 1); }
  // The k-th tile, row by row from the top.
  MapTileAddress at(std::uint64_t k) const {
    const std::uint64_t columns = x1 - x0 + 1;
    return {z, static_cast<std::uint32_t>(x0 + k % columns), static_cast<std::uint32_t>(y0 + k / columns)};
  }
};
// The region must hold a tile and lie inside the world.
MapTileRange map_tiles_covering(const WorldRect& region, std::uint32_t z);

// Why no tile has this address (a zoom above 28, x or y at or beyond 2^z),
// or nothing when it is one.
std::optional<Diagnostic> map_tile_problem(MapTileAddress address);
// The three numbers as written in a tile path ("24", "4194304", ...): plain
// decimal digits, checked as above.
Outcome<MapTileAddress> parse_map_tile_address(std::string_view z, std::string_view x, std::string_view y);

// Makes tiles. Holds the atlas pictures every zoom needs, prepared on first
// use, so one tiler serves any number of threads at once.
class MapTiler {
 public:
  explicit MapTiler(engine::Image atlas);

  // The tile at a valid address: 256 x 256 opaque RGBA pixels, rows from the
  // top. Chunks are spread over pool's threads when one is given (the pool
  // must not run another batch meanwhile); the pixels are the same for any
  // thread count.
  engine::Image make(MapTileAddress address, const UserBuildSource& user_builds, WorkerPool* pool = nullptr) const;

 private:
  // One pixel per world tile, by hue and mineral, with its four channels in
  // the 16-bit lanes of a word, so that the colours of a whole chunk (256 x
  // 255 at most per channel) add up in one word without a carry between
  // lanes. A mineral has its colour in the table of the hue its tint follows
  // and 0 in the other: the colour of a tile is solid[hue of y][m] +
  // open[hue of x][m].
  using Lanes = std::array<std::uint64_t, mineral_count>;
  struct OnePixel {
    std::array<Lanes, tint_hues> solid;
    std::array<Lanes, tint_hues> open;
  };

  const OnePixel& one_pixel() const;
  // The pictures at tile_px of the one pair of hues an exact tile needs.
  std::shared_ptr<const TilePictures> pictures(std::uint32_t tile_px, WorldTile origin) const;

  void make_exact(MapTileAddress address, const UserBuildSource& user_builds, WorkerPool* pool,
                  engine::Image& image) const;
  void make_averaged(MapTileAddress address, const UserBuildSource& user_builds, WorkerPool* pool,
                     engine::Image& image) const;
  void make_sampled(MapTileAddress address, const UserBuildSource& user_builds, WorkerPool* pool,
                    engine::Image& image) const;

  engine::Image atlas_;
  mutable std::once_flag one_pixel_once_;
  mutable std::unique_ptr<OnePixel> one_pixel_;
  mutable std::mutex pictures_mutex_;
  // Keyed by tile_px, solid hue and open hue; a few hundred kilobytes each.
  mutable std::map<std::uint64_t, std::shared_ptr<const TilePictures>> pictures_;
};
