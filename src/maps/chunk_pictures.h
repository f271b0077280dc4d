#pragma once
// Chunks as the viewer shows them once placement has settled, and their
// pictures at any of the export's pixels per tile: the one definition that
// every exported picture of the world (region maps, map tiles) draws with.
//
//   const TilePictures pictures(atlas, 4, first_origin, last_origin);
//   const SettledChunk chunk = settle_chunk(origin, assets);
//   draw_chunk(chunk, origin, pictures, image, left, top);
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "builds/tint.h"
#include "engine/render.h"
#include "world/chunk.h"
#include "world/mineral.h"

// Pixels per tile an export can have: the atlas pictures and their averages.
inline constexpr std::array<std::uint32_t, 5> map_tile_px_choices = {16, 8, 4, 2, 1};
bool valid_tile_px(std::uint32_t tile_px);

// What one chunk shows once placement has settled.
struct SettledChunk {
  std::array<Mineral, chunk_tiles * chunk_tiles> tiles{};  // row-major, row 0 at the bottom
  // The viewer's stderr line for a user build file that is there but cannot
  // be placed (the chunk then keeps its generated tiles); empty otherwise.
  std::string complaint;
};
// column_has_files false says that the chunk's column of the world has no
// folder of user builds, so the file need not be looked up.
SettledChunk settle_chunk(WorldTile origin, const std::filesystem::path& assets, bool column_has_files = true);

// Where settling finds the user build of a chunk without reading its file:
// an index read beforehand (maps/build_index.h). Asked once per chunk whose
// placement asks for a user build.
class UserBuildSource {
 public:
  virtual ~UserBuildSource() = default;
  // The chunk's placeable picture, or null when it has none (no file, or one
  // that cannot be placed): the chunk then keeps its generated tiles.
  virtual const Chunk* user_build(WorldTile origin) const = 0;
};
SettledChunk settle_chunk(WorldTile origin, const UserBuildSource& user_builds);

// Whether anything stands where the folder of user builds of the chunk
// column starting at world tile x would be (a folder, or anything else the
// viewer would try to read).
bool user_build_column_exists(const std::filesystem::path& assets, std::uint32_t x);

// The tinted atlas pictures of every mineral at tile_px pixels per tile, for
// each tint that chunk origins from first to last (inclusive) need. A picture
// is composed once at full size the way the window blends it over its
// background, then averaged down.
class TilePictures {
 public:
  TilePictures(const engine::Image& atlas, std::uint32_t tile_px, WorldTile first, WorldTile last);

  std::uint32_t tile_px() const { return tile_px_; }

  // Where the picture of mineral m of a chunk at origin lies: tile_px rows of
  // tile_px RGBA pixels, top row first. Stops when the origin's tint was not
  // prepared.
  const std::uint8_t* picture(Mineral m, WorldTile origin) const;
  // The same picture as RGB: tile_px rows of tile_px * 3 bytes.
  const std::uint8_t* picture_rgb(Mineral m, WorldTile origin) const;

 private:
  std::int32_t add_slot(const engine::Image& atlas, const engine::Color& tint);
  std::size_t slot_of(Mineral m, WorldTile origin) const;

  std::uint32_t tile_px_;
  std::size_t picture_bytes_;
  std::array<std::int32_t, tint_hues> solid_slot_;
  std::array<std::int32_t, tint_hues> open_slot_;
  std::vector<std::uint8_t> pixels_;      // slots of mineral_count pictures each
  std::vector<std::uint8_t> pixels_rgb_;  // the same without alpha
};

// Draws the chunk with its top-left corner at pixel (left, top) of the image;
// tile row 15 is the chunk's top.
void draw_chunk(const SettledChunk& chunk, WorldTile origin, const TilePictures& pictures, engine::Image& image,
                std::size_t left, std::size_t top);

// Draws the part of the chunk that falls into a window of RGB rows (stride
// bytes apart, columns x rows pixels), the chunk's top-left corner at pixel
// (left, top) of the window, which may lie outside it.
void draw_chunk_rgb(const SettledChunk& chunk, WorldTile origin, const TilePictures& pictures, std::uint8_t* window,
                    std::size_t stride, std::int64_t left, std::int64_t top, std::uint32_t columns, std::uint32_t rows);
