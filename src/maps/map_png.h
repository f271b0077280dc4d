#pragma once
// A region of the world written straight into a PNG file, the way render_map
// draws it, without ever holding the image: the rows are cut into bands that
// are drawn and compressed on all cores and written in order as they finish,
// so memory stays the same for any size of image.
//
//   MapPngOptions options;
//   options.tile_px = 4;
//   const MapPngResult written = write_map_png(region, assets, atlas, options, "map.png");
//   for (const std::string& line : written.complaints) std::cerr << line << '\n';
//   if (written.failure) ...;
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/diagnostic.h"
#include "engine/png_stream.h"
#include "engine/render.h"
#include "maps/map_render.h"

// Raw bytes of a band: large enough that a band's compression and the chunks
// it draws again at its edges cost little, small enough that a few bands per
// core stay far below the memory goal.
inline constexpr std::size_t map_band_bytes = 8u << 20;
// A band grows to a whole row of chunks up to this many times its size.
inline constexpr std::size_t map_band_growth = 4;
// The raw bytes of all bands being drawn at once are kept below this; bands
// shrink on machines with many cores.
inline constexpr std::size_t map_bytes_in_flight = 128u << 20;

struct MapPngOptions {
  std::uint32_t tile_px = 16;
  unsigned threads = 0;  // 0: one per core
  // Called on the calling thread now and then while the file is written,
  // last with done == total (counted in chunks).
  std::function<void(std::uint64_t done, std::uint64_t total)> progress;
  // The scanline bytes (one filter byte and three per pixel) of a band. A
  // band is whole rows when a row fits, else a piece of one row.
  std::size_t band_bytes = map_band_bytes;
  int level = engine::png_default_level;
};

struct MapPngResult {
  std::vector<std::string> complaints;  // of every chunk, bottom row first, left to right
  std::optional<Diagnostic> failure;    // why the file could not be written; it is then incomplete
};

// The image header of a region: opaque, so RGB.
engine::PngHeader map_png_header(const MapRegion& region, std::uint32_t tile_px);

// The region must have no region_problem and tile_px be valid. Writes the
// file at path (created or truncated) with the pixels of render_map.
MapPngResult write_map_png(const MapRegion& region, const std::filesystem::path& assets, const engine::Image& atlas,
                           const MapPngOptions& options, const std::filesystem::path& path);
