#pragma once
// Exported maps: a rectangle of chunks drawn the way the viewer shows it once
// build placement has settled (generated tiles, points of interest, builds by
// the roll, user builds from the assets folder), as plain RGBA pixels with
// the top of the world region at the top of the image.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/diagnostic.h"
#include "engine/png_stream.h"
#include "engine/render.h"
#include "maps/chunk_pictures.h"
#include "world/chunk.h"
#include "world/generate.h"
#include "world/mineral.h"

// A PNG holds no longer side. Exports are written band by band, so their
// memory does not grow with the image and nothing else limits its size.
inline constexpr std::uint64_t max_map_side = engine::png_max_side;

struct MapRegion {
  WorldTile origin;          // of the bottom-left chunk; chunk (i, j) starts at origin + (16 i, 16 j)
  std::uint32_t width = 0;   // in chunks
  std::uint32_t height = 0;  // in chunks
};

// Why the region cannot be drawn at this size: empty, a chunk origin beyond
// the unsigned 32-bit world, or a side longer than a PNG holds. Nothing when
// it can.
std::optional<Diagnostic> region_problem(const MapRegion& region, std::uint32_t tile_px);

// The image size of a region that has no problem.
std::uint32_t map_pixel_width(const MapRegion& region, std::uint32_t tile_px);
std::uint32_t map_pixel_height(const MapRegion& region, std::uint32_t tile_px);

// "atlas.png" of the assets folder, or why it cannot be used (the message
// names the file).
Outcome<engine::Image> load_atlas(const std::filesystem::path& assets);

struct MapRenderOptions {
  std::uint32_t tile_px = 16;
  unsigned threads = 0;  // 0: one per core
  // Called on the calling thread now and then while the chunks are drawn,
  // last with done == total.
  std::function<void(std::uint64_t done, std::uint64_t total)> progress;
};

struct MapImage {
  engine::Image image;                  // opaque RGBA, rows from the top
  std::vector<std::string> complaints;  // of every chunk, bottom row first, left to right
};

// The region must have no region_problem and tile_px be valid. The image is
// held whole: for small regions; write_map_png (maps/map_png.h) writes any.
MapImage render_map(const MapRegion& region, const std::filesystem::path& assets, const engine::Image& atlas,
                    const MapRenderOptions& options);
