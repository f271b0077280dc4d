#pragma once
// Shared pieces of the map export tests: the committed atlas, regions near
// the viewer's start, image cut-outs and a picture of a tile made without
// the exporter's own tables.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "builds/placement.h"
#include "builds/user_build_file.h"
#include "engine/render.h"
#include "maps/map_render.h"
#include "world/mineral.h"

namespace map_render_test {

// This repository's assets folder and its atlas, read once.
std::filesystem::path source_assets();
const engine::Image& source_atlas();

// The chunk at chunk position (x, y) of the viewer's start, origin
// (0x40000000 + 16 x, 0x80d00000 + 16 y).
WorldTile start_chunk(std::int32_t x, std::int32_t y);

MapImage render(const MapRegion& region, const std::filesystem::path& assets, std::uint32_t tile_px,
                unsigned threads = 0);

// The w x h pixels of image from (x, y), y counted from the top.
engine::Image crop(const engine::Image& image, std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h);

// Chunk (i, j) of a render at tile_px, bottom row j = 0.
engine::Image chunk_of(const MapImage& map, const MapRegion& region, std::uint32_t tile_px, std::uint32_t i,
                       std::uint32_t j);

// What the window shows for one 16 x 16 tile of mineral m in a chunk at
// origin: the atlas picture times the chunk's tint, blended over the
// background colour of an 8-bit framebuffer.
engine::Image reference_tile(const engine::Image& atlas, Mineral m, WorldTile origin);

// The chunks of a region whose placement asks for a user build.
std::vector<WorldTile> user_build_origins(const MapRegion& region);

void write_file(const std::filesystem::path& path, std::string_view content);
// A user build file of 16 lines, top row first.
std::string user_build_file(const std::vector<std::string>& rows);

// The names in a folder, sorted.
std::vector<std::string> names_in(const std::filesystem::path& folder);

}  // namespace map_render_test
