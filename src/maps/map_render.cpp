/*
 * Draws a region into one RGBA image held in memory, and supplies the region check, the pixel
 * sizes and the atlas loading. render_map refuses a region that region_problem rejects, prepares
 * the tinted pictures, and notes which chunk columns may have user builds. Pool threads then
 * settle and draw one row of chunks each, into separate stripes of the image, while the calling
 * thread reports progress. Complaints are kept per row and joined at the end, so their order does
 * not depend on the threads.
 */
#include "maps/map_render.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <system_error>
#include <utility>

#include "base/fail.h"
#include "base/worker_pool.h"
#include "builds/build.h"
#include "builds/placement.h"
#include "builds/tint.h"
#include "builds/user_build_file.h"
#include "builds/userbuild.h"
#include "engine/loaders.h"

namespace {

constexpr auto progress_interval = std::chrono::milliseconds(100);

// The first factor is widened, so the whole product is computed in 64 bits and cannot wrap before
// it is checked.
std::uint64_t pixel_side(std::uint32_t chunks, std::uint32_t tile_px) {
  return std::uint64_t{chunks} * chunk_tiles * tile_px;
}

}  // namespace

std::optional<Diagnostic> region_problem(const MapRegion& region, std::uint32_t tile_px) {
  // Comes first because width - 1 and height - 1 below would wrap for an empty region.
  if (region.width == 0 || region.height == 0) return Diagnostic{"the region must be at least 1 x 1 chunks"};
  // Only the origin of the last chunk has to fit 32 bits. From x = 4294967280 a width of 1 passes,
  // while a width of 2 gives 4294967296 and is refused.
  const std::uint64_t last_x = region.origin.x + std::uint64_t{chunk_tiles} * (region.width - 1);
  const std::uint64_t last_y = region.origin.y + std::uint64_t{chunk_tiles} * (region.height - 1);
  if (last_x > UINT32_MAX || last_y > UINT32_MAX) {
    return Diagnostic{"the region leaves the world: its top-right chunk would start at (" + std::to_string(last_x) +
                      ", " + std::to_string(last_y) + "), beyond 4294967295"};
  }
  const std::uint64_t w = pixel_side(region.width, tile_px);
  const std::uint64_t h = pixel_side(region.height, tile_px);
  const std::string size = std::to_string(w) + " x " + std::to_string(h) + " pixels";
  if (w > max_map_side || h > max_map_side) {
    return Diagnostic{"the image would be " + size + "; a PNG side can have at most " + std::to_string(max_map_side) +
                      " (choose a smaller region or a smaller --tile-px)"};
  }
  return std::nullopt;
}

std::uint32_t map_pixel_width(const MapRegion& region, std::uint32_t tile_px) {
  // The cast keeps the value only for a region that region_problem has accepted at this tile_px.
  return static_cast<std::uint32_t>(pixel_side(region.width, tile_px));
}

std::uint32_t map_pixel_height(const MapRegion& region, std::uint32_t tile_px) {
  return static_cast<std::uint32_t>(pixel_side(region.height, tile_px));
}

// Reading and decoding fail separately, and either message is prefixed with the file's path.
Outcome<engine::Image> load_atlas(const std::filesystem::path& assets) {
  const std::filesystem::path file = assets / atlas_path;
  engine::FileRead read = engine::read_asset_file(file);
  if (read.error)
    return Diagnostic{describe(file.string(), Diagnostic{"cannot be read (" + read.error->message + ")"})};
  Outcome<engine::Image> decoded = engine::decode_png(std::as_bytes(std::span<const char>(read.bytes)));
  if (auto* error = std::get_if<Diagnostic>(&decoded)) return Diagnostic{describe(file.string(), *error)};
  return decoded;
}

MapImage render_map(const MapRegion& region, const std::filesystem::path& assets, const engine::Image& atlas,
                    const MapRenderOptions& options) {
  if (!valid_tile_px(options.tile_px)) fail("map tile size of " + std::to_string(options.tile_px) + " pixels");
  if (const auto problem = region_problem(region, options.tile_px)) fail("map region: " + problem->message);

  // Cannot wrap here, since region_problem has checked these same sums in 64 bits.
  const WorldTile last{region.origin.x + chunk_tiles * (region.width - 1),
                       region.origin.y + chunk_tiles * (region.height - 1)};
  const TilePictures pictures(atlas, options.tile_px, region.origin, last);
  MapImage map;
  map.image.width = map_pixel_width(region, options.tile_px);
  map.image.height = map_pixel_height(region, options.tile_px);
  map.image.rgba.resize(std::size_t{map.image.width} * map.image.height * 4);
  // One list per chunk row, sized beforehand, so threads never append to the same one.
  std::vector<std::vector<std::string>> complaints(region.height);
  // Most columns of the world have no folder of user builds, and their chunks
  // need no look-up each. Whatever stands in a folder's place is looked into
  // chunk by chunk, as the viewer would.
  std::vector<char> column_has_files(region.width);
  // One look-up per column instead of one per chunk: 100 for a region of 100 x 50 chunks, not
  // 5000.
  for (std::uint32_t i = 0; i < region.width; ++i) {
    column_has_files[i] = user_build_column_exists(assets, region.origin.x + chunk_tiles * i);
  }

  // Rows of chunks are drawn on any thread, each into its own band of the
  // image with its own complaints, and taken in order on this one: the
  // result is the same for any number of threads.
  WorkerPool pool(options.threads == 0 ? all_cores() : options.threads);
  const std::uint64_t total = std::uint64_t{region.width} * region.height;
  auto last_report = std::chrono::steady_clock::now();
  // The first function draws on the pool's threads; the second runs on this thread in row order,
  // so last_report needs no lock.
  pool.for_each_in_order(
      region.height,
      [&](std::size_t row) {
        const auto j = static_cast<std::uint32_t>(row);
        for (std::uint32_t i = 0; i < region.width; ++i) {
          const WorldTile origin{region.origin.x + chunk_tiles * i, region.origin.y + chunk_tiles * j};
          SettledChunk chunk = settle_chunk(origin, assets, column_has_files[i] != 0);
          const std::size_t left = std::size_t{i} * chunk_tiles * options.tile_px;
          // Chunk rows count from the bottom and pixel rows from the top: with 3 rows at 16 pixels
          // per tile, row 0 starts at pixel row 512.
          const std::size_t top = std::size_t{region.height - 1 - j} * chunk_tiles * options.tile_px;
          draw_chunk(chunk, origin, pictures, map.image, left, top);
          if (!chunk.complaint.empty()) complaints[j].push_back(std::move(chunk.complaint));
        }
      },
      [&](std::size_t row) {
        if (!options.progress) return;
        const auto now = std::chrono::steady_clock::now();
        if (now - last_report < progress_interval) return;
        last_report = now;
        // Rows arrive here in order, so row + 1 rows are complete.
        options.progress(std::uint64_t{region.width} * (row + 1), total);
      });
  // Not held back by the interval, so the caller always hears of the end.
  if (options.progress) options.progress(total, total);

  for (std::vector<std::string>& row : complaints) {
    for (std::string& line : row) map.complaints.push_back(std::move(line));
  }
  return map;
}
