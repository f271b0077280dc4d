/*
 * Makes 256 x 256-pixel images of the world at any zoom, and converts between tile addresses and
 * world tiles. MapTiler::make checks the address and picks a method by zoom: one draws chunk
 * pictures, the other two add up packed colours and divide. Each splits the image into bands of
 * rows that do not overlap, so bands can run at the same time without locks on the pixels. Calls
 * share two caches, a colour table built once and a map of prepared pictures behind a mutex.
 */
#include "maps/map_tile.h"

#include <charconv>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/fail.h"

namespace {

constexpr std::uint64_t world_side = std::uint64_t{1} << 32;
constexpr std::size_t image_bytes = std::size_t{map_tile_pixels} * map_tile_pixels * 4;
// Hue pairs of exact tiles kept prepared; a screenful of tiles needs a few.
constexpr std::size_t kept_pictures = 64;

// Halves with each zoom step: 2^32 at zoom 0, 256 at 24 and 16, one chunk, at 28.
std::uint64_t span_of(std::uint32_t z) { return world_side >> z; }

// Runs band(i) for every i in [0, count), on the pool's threads when there is one.
template <class Band>
void for_bands(WorkerPool* pool, std::size_t count, const Band& band) {
  // With a pool, bands may overlap in time, so a band must not depend on another. Their results go
  // straight into the image, which leaves the in-order callback nothing to do.
  if (pool == nullptr) {
    for (std::size_t i = 0; i < count; ++i) band(i);
    return;
  }
  pool->for_each_in_order(count, band, [](std::size_t) {});
}

// Cuts quoted input to 24 bytes, so an error message stays short however long the input is.
std::string as_text(std::string_view s) { return std::string(s.substr(0, 24)) + (s.size() > 24 ? "..." : ""); }

}  // namespace

MapTileArea map_tile_area(MapTileAddress address) {
  if (const auto problem = map_tile_problem(address)) fail("map tile address: " + problem->message);
  const std::uint64_t side = span_of(address.z);
  // Tile y counts down while world rows count up, hence the subtraction. At zoom 1, y = 0 gives
  // bottom = 2^32 - 2^31 = 2^31, the upper half of the world.
  return MapTileArea{address.x * side, world_side - (address.y + std::uint64_t{1}) * side, side};
}

// The ends are inclusive, so each is found from the last column or row covered, not the one after
// it. At zoom 28 the shift is 4: left = 8 and width = 16 end at column 23, giving x from 0 to 1.
// The top edge gives the smaller y.
MapTileRange map_tiles_covering(const WorldRect& r, std::uint32_t z) {
  const std::uint32_t shift = 32 - z;
  return {z, r.left >> shift, (r.left + r.width - 1) >> shift, (world_side - (r.bottom + r.height)) >> shift,
          (world_side - 1 - r.bottom) >> shift};
}

std::optional<Diagnostic> map_tile_problem(MapTileAddress address) {
  if (address.z > map_tile_max_zoom) {
    return Diagnostic{"zoom " + std::to_string(address.z) + " is beyond the largest, " +
                      std::to_string(map_tile_max_zoom)};
  }
  // The zoom test has to come first, as it keeps this shift within the width of the type.
  const std::uint64_t tiles = std::uint64_t{1} << address.z;
  if (address.x >= tiles || address.y >= tiles) {
    return Diagnostic{"tile " + std::to_string(address.x) + ", " + std::to_string(address.y) +
                      " is outside the world: at zoom " + std::to_string(address.z) + " x and y run from 0 to " +
                      std::to_string(tiles - 1)};
  }
  return std::nullopt;
}

Outcome<MapTileAddress> parse_map_tile_address(std::string_view z, std::string_view x, std::string_view y) {
  std::uint32_t values[3] = {};
  const std::string_view texts[3] = {z, x, y};
  const char* names[3] = {"zoom", "x", "y"};
  for (int i = 0; i < 3; ++i) {
    const std::string_view t = texts[i];
    const bool digits = !t.empty() && t.find_first_not_of("0123456789") == std::string_view::npos;
    const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), values[i]);
    // The whole text must be used up: "12a", an empty text and "4294967296" are refused, while
    // "007" reads as 7. The first bad part, in the order z, x, y, is the one reported.
    if (!digits || error != std::errc() || end != t.data() + t.size()) {
      return Diagnostic{std::string(names[i]) + " \"" + as_text(t) + "\" is not a whole number from 0 to 4294967295"};
    }
  }
  const MapTileAddress address{values[0], values[1], values[2]};
  if (auto problem = map_tile_problem(address)) return *std::move(problem);
  return address;
}

MapTiler::MapTiler(engine::Image atlas) : atlas_(std::move(atlas)) {}

// The first caller builds the table while others wait; it is never replaced afterwards, so the
// reference stays valid as long as the tiler and needs no lock to read.
const MapTiler::OnePixel& MapTiler::one_pixel() const {
  std::call_once(one_pixel_once_, [this] {
    const TilePictures all(atlas_, 1, WorldTile{0, 0}, WorldTile{UINT32_MAX, UINT32_MAX});
    auto table = std::make_unique<OnePixel>();
    for (std::uint32_t hue = 0; hue < tint_hues; ++hue) {
      // A picture reads only the band of the coordinate its tint follows.
      const std::uint32_t band = hue << tint_band_shift;
      for (Mineral m = 0; m < mineral_count; ++m) {
        // The same band goes into both coordinates, so it does not matter here which of them the
        // mineral's tint follows.
        const std::uint8_t* rgba = all.picture(m, {band, band});
        std::uint64_t lanes = 0;
        // Channel k lands at bit 16k: the bytes 1, 2, 3, 255 become 0x00ff000300020001.
        for (int k = 0; k < 4; ++k) lanes |= std::uint64_t{rgba[k]} << (16 * k);
        table->solid[hue][m] = solid(m) ? lanes : 0;
        table->open[hue][m] = solid(m) ? 0 : lanes;
      }
    }
    // Stored only when complete: if building throws, call_once lets a later call try again and no
    // half-filled table is left behind.
    one_pixel_ = std::move(table);
  });
  return *one_pixel_;
}

std::shared_ptr<const TilePictures> MapTiler::pictures(std::uint32_t tile_px, WorldTile origin) const {
  // Each hue has 16 bits of the key: tile_px 4 with y hue 3 and x hue 5 gives 0x0000000400030005.
  const std::uint64_t key = std::uint64_t{tile_px} << 32 | std::uint64_t{tint_hue(origin.y)} << 16 | tint_hue(origin.x);
  {
    std::lock_guard lock(pictures_mutex_);
    if (const auto found = pictures_.find(key); found != pictures_.end()) return found->second;
  }
  // Made outside the lock: two threads may both make one, and either copy will do.
  auto made = std::make_shared<const TilePictures>(atlas_, tile_px, origin, origin);
  std::lock_guard lock(pictures_mutex_);
  // Dropping everything is harmless to tiles still being drawn, since each holds its pictures
  // through its own shared_ptr.
  if (pictures_.size() >= kept_pictures) pictures_.clear();
  // Does nothing if another thread stored this key first; the copy made here then lives only as
  // long as its caller needs it.
  pictures_.emplace(key, made);
  return made;
}

engine::Image MapTiler::make(MapTileAddress address, const UserBuildSource& user_builds, WorkerPool* pool) const {
  if (const auto problem = map_tile_problem(address)) fail("map tile address: " + problem->message);
  engine::Image image;
  image.width = map_tile_pixels;
  image.height = map_tile_pixels;
  image.rgba.resize(image_bytes);
  if (address.z >= map_tile_exact_zoom) {
    make_exact(address, user_builds, pool, image);
  } else if (address.z >= map_tile_chunk_zoom) {
    make_averaged(address, user_builds, pool, image);
  } else {
    make_sampled(address, user_builds, pool, image);
  }
  return image;
}

void MapTiler::make_exact(MapTileAddress address, const UserBuildSource& user_builds, WorkerPool* pool,
                          engine::Image& image) const {
  const MapTileArea area = map_tile_area(address);
  // Pixels per tile and chunks per side trade off: 1 and 16 at zoom 24, 4 and 4 at zoom 26, 16 and
  // 1 at zoom 28.
  const std::uint32_t tile_px = 1u << (address.z - map_tile_exact_zoom);
  const std::uint32_t chunks = map_tile_pixels / (chunk_tiles * tile_px);  // per side
  const WorldTile first{static_cast<std::uint32_t>(area.left), static_cast<std::uint32_t>(area.bottom)};
  // The tile lies inside one band of each tint, so one pair of hues serves it.
  const std::shared_ptr<const TilePictures> prepared = pictures(tile_px, first);
  for_bands(pool, chunks, [&](std::size_t row) {
    // Row 0 is the top row of chunks.
    const auto j = static_cast<std::uint32_t>(row);
    for (std::uint32_t i = 0; i < chunks; ++i) {
      // World rows grow upwards, so image row 0 takes the chunks with the largest y.
      const WorldTile origin{first.x + chunk_tiles * i, first.y + chunk_tiles * (chunks - 1 - j)};
      const SettledChunk chunk = settle_chunk(origin, user_builds);
      draw_chunk(chunk, origin, *prepared, image, std::size_t{i} * chunk_tiles * tile_px,
                 std::size_t{j} * chunk_tiles * tile_px);
    }
  });
}

// Every chunk under the tile is settled and its colours summed per pixel. At zoom 23 a pixel
// covers 2 x 2 world tiles and there are 32 chunks per side; at zoom 20 it covers 16 x 16, a whole
// chunk, with 256 per side.
void MapTiler::make_averaged(MapTileAddress address, const UserBuildSource& user_builds, WorkerPool* pool,
                             engine::Image& image) const {
  const OnePixel& colors = one_pixel();
  const MapTileArea area = map_tile_area(address);
  const std::uint32_t per_pixel = 1u << (map_tile_exact_zoom - address.z);  // world tiles per pixel side
  const std::uint32_t chunks = map_tile_pixels * per_pixel / chunk_tiles;   // per side
  const std::uint32_t pixels_per_chunk = chunk_tiles / per_pixel;           // per side
  const std::uint32_t covered = per_pixel * per_pixel;
  const WorldTile first{static_cast<std::uint32_t>(area.left), static_cast<std::uint32_t>(area.bottom)};
  for_bands(pool, chunks, [&](std::size_t row) {
    // Row 0 is the top row of chunks; it fills the pixel rows of its own.
    const auto j = static_cast<std::uint32_t>(row);
    // Sized for the largest case, 8 pixel rows per chunk at zoom 23; the smaller zooms use only
    // the front. It belongs to one band, so threads never add to the same sums.
    std::array<std::uint64_t, map_tile_pixels*(chunk_tiles / 2)> sums{};
    for (std::uint32_t i = 0; i < chunks; ++i) {
      const WorldTile origin{first.x + chunk_tiles * i, first.y + chunk_tiles * (chunks - 1 - j)};
      const SettledChunk chunk = settle_chunk(origin, user_builds);
      // The hues are looked up once per chunk, from its origin, and serve all its tiles.
      const Lanes& solid_part = colors.solid[tint_hue(origin.y)];
      const Lanes& open_part = colors.open[tint_hue(origin.x)];
      for (std::uint32_t ty = 0; ty < chunk_tiles; ++ty) {
        // Flips the rows within the chunk: at zoom 22, with 4 tiles per pixel, ty = 0 goes to
        // pixel row 15 / 4 = 3 and ty = 15 to row 0. This row hides the band's index, which j
        // keeps.
        std::uint64_t* row = &sums[(chunk_tiles - 1 - ty) / per_pixel * map_tile_pixels + i * pixels_per_chunk];
        for (std::uint32_t tx = 0; tx < chunk_tiles; ++tx) {
          const Mineral m = chunk.tiles[tx + ty * chunk_tiles];
          row[tx / per_pixel] += solid_part[m] + open_part[m];
        }
      }
    }
    std::uint8_t* out = image.rgba.data() + std::size_t{j} * pixels_per_chunk * map_tile_pixels * 4;
    for (std::size_t p = 0; p < std::size_t{pixels_per_chunk} * map_tile_pixels; ++p) {
      for (int k = 0; k < 4; ++k) {
        const auto lane = static_cast<std::uint32_t>(sums[p] >> (16 * k) & 0xffff);
        // Adding half the divisor rounds to nearest: a lane of 10 over 4 tiles gives 12 / 4 = 3.
        // The largest lane, 65280 over 256 tiles, gives 255, so the byte cannot overflow.
        out[p * 4 + k] = static_cast<std::uint8_t>((lane + covered / 2) / covered);
      }
    }
  });
}

// Settles one chunk per pixel, so the work is the same at every zoom handled here, while the
// distance between samples grows from 32 world tiles at zoom 19 to 2^24 at zoom 0.
void MapTiler::make_sampled(MapTileAddress address, const UserBuildSource& user_builds, WorkerPool* pool,
                            engine::Image& image) const {
  const OnePixel& colors = one_pixel();
  const MapTileArea area = map_tile_area(address);
  const std::uint64_t per_pixel = area.side / map_tile_pixels;  // world tiles, a multiple of 32
  // Kept in 64 bits because the topmost tiles end at 2^32.
  const std::uint64_t top = area.bottom + area.side;
  constexpr std::uint32_t tiles_per_chunk = chunk_tiles * chunk_tiles;
  for_bands(pool, map_tile_pixels, [&](std::size_t row) {
    // The pixel's centre lies on a chunk corner, since half a pixel is a
    // whole number of chunks: that corner's chunk stands for the pixel.
    const auto y = static_cast<std::uint32_t>(top - (row + 1) * per_pixel + per_pixel / 2);
    std::uint8_t* out = image.rgba.data() + row * map_tile_pixels * 4;
    for (std::uint32_t px = 0; px < map_tile_pixels; ++px) {
      const WorldTile origin{static_cast<std::uint32_t>(area.left + px * per_pixel + per_pixel / 2), y};
      const SettledChunk chunk = settle_chunk(origin, user_builds);
      const Lanes& solid_part = colors.solid[tint_hue(origin.y)];
      const Lanes& open_part = colors.open[tint_hue(origin.x)];
      std::uint64_t sum = 0;
      // Sums all 256 tiles of the chunk with the same tables and rounding as zoom 20, so a chunk
      // has the same colour in both methods.
      for (const Mineral m : chunk.tiles) sum += solid_part[m] + open_part[m];
      for (int k = 0; k < 4; ++k) {
        const auto lane = static_cast<std::uint32_t>(sum >> (16 * k) & 0xffff);
        out[px * 4 + k] = static_cast<std::uint8_t>((lane + tiles_per_chunk / 2) / tiles_per_chunk);
      }
    }
  });
}
