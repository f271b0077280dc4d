#include "maps/map_render.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <system_error>
#include <utility>

#include "builds/build.h"
#include "engine/loaders.h"
#include "base/fail.h"
#include "base/worker_pool.h"
#include "builds/placement.h"
#include "builds/tint.h"
#include "builds/user_build_file.h"
#include "builds/userbuild.h"

namespace {

constexpr std::uint32_t picture_px = 16;  // atlas pictures are 16 x 16
constexpr auto progress_interval = std::chrono::milliseconds(100);
constexpr std::uint32_t hues = tint_hues;
constexpr std::uint32_t hue_band_shift = tint_band_shift;

std::uint64_t pixel_side(std::uint32_t chunks, std::uint32_t tile_px) {
  return std::uint64_t{chunks} * chunk_tiles * tile_px;
}

// The hues that the chunk origins first .. last (16 apart) give: every band of
// 4096 between the two holds at least one of them.
std::array<bool, hues> hues_between(std::uint32_t first, std::uint32_t last) {
  std::array<bool, hues> used{};
  std::uint32_t count = 0;
  for (std::uint32_t band = first >> hue_band_shift; band <= (last >> hue_band_shift) && count < hues; ++band) {
    if (!used[band % hues]) ++count;
    used[band % hues] = true;
  }
  return used;
}

// The tinted atlas pictures of every mineral, at the export's pixels per tile,
// for each tint the region needs. A picture is composed once at full size the
// way the window blends it over its background, then averaged down.
class TilePictures {
 public:
  TilePictures(const engine::Image& atlas, std::uint32_t tile_px, const MapRegion& region)
      : tile_px_(tile_px), picture_bytes_(std::size_t{tile_px} * tile_px * 4) {
    solid_slot_.fill(-1);
    open_slot_.fill(-1);
    const std::array<bool, hues> solid_hues =
        hues_between(region.origin.y, region.origin.y + chunk_tiles * (region.height - 1));
    const std::array<bool, hues> open_hues =
        hues_between(region.origin.x, region.origin.x + chunk_tiles * (region.width - 1));
    for (std::uint32_t hue = 0; hue < hues; ++hue) {
      // The tint functions read only the hue's band of the origin.
      const std::uint32_t band_start = hue << hue_band_shift;
      if (solid_hues[hue]) solid_slot_[hue] = add_slot(atlas, solid_tint({0, band_start}));
      if (open_hues[hue]) open_slot_[hue] = add_slot(atlas, open_tint({band_start, 0}));
    }
  }

  std::uint32_t tile_px() const { return tile_px_; }

  // Where the picture of mineral m of a chunk at origin lies.
  const std::uint8_t* picture(Mineral m, WorldTile origin) const {
    const std::int32_t slot = solid(m) ? solid_slot_[tint_hue(origin.y)] : open_slot_[tint_hue(origin.x)];
    if (slot < 0) fail("no tile picture prepared for the tint of origin " + hex8(origin.x) + "," + hex8(origin.y));
    return pixels_.data() + (std::size_t(slot) * mineral_count + m) * picture_bytes_;
  }

 private:
  std::int32_t add_slot(const engine::Image& atlas, const engine::Color& tint) {
    const auto slot = static_cast<std::int32_t>(pixels_.size() / (mineral_count * picture_bytes_));
    std::array<std::uint8_t, picture_px * picture_px * 4> full;
    for (Mineral m = 0; m < mineral_count; ++m) {
      compose(atlas, atlas_index(m), tint, full.data());
      const std::size_t at = pixels_.size();
      pixels_.resize(at + picture_bytes_);
      shrink(full.data(), pixels_.data() + at);
    }
    return slot;
  }

  // The window multiplies the picture by the tint, drops pixels whose alpha
  // ends up below the cut-off and blends the rest over its background. An index
  // beyond the atlas's pictures draws nothing, as in the window.
  static void compose(const engine::Image& atlas, std::uint32_t index, const engine::Color& tint, std::uint8_t* out) {
    const engine::Color& bg = engine::background_color;
    // The window blends into an 8-bit framebuffer cleared to the background.
    const float back[3] = {std::round(bg.r * 255.0f) / 255.0f, std::round(bg.g * 255.0f) / 255.0f,
                           std::round(bg.b * 255.0f) / 255.0f};
    const float tints[3] = {tint.r, tint.g, tint.b};
    const std::uint32_t columns = atlas.width / picture_px;
    const std::uint64_t pictures = std::uint64_t{columns} * (atlas.height / picture_px);
    for (std::uint32_t py = 0; py < picture_px; ++py) {
      for (std::uint32_t px = 0; px < picture_px; ++px) {
        std::uint8_t* o = out + (py * picture_px + px) * 4;
        float alpha = 0.0f;
        const std::uint8_t* texel = nullptr;
        if (index < pictures) {
          const std::size_t ax = std::size_t{index % columns} * picture_px + px;
          const std::size_t ay = std::size_t{index / columns} * picture_px + py;
          texel = atlas.rgba.data() + (ay * atlas.width + ax) * 4;
          alpha = texel[3] / 255.0f * tint.a;
        }
        for (int c = 0; c < 3; ++c) {
          const float v = alpha < engine::alpha_cutoff ? back[c] : texel[c] / 255.0f * tints[c] * alpha + back[c] * (1.0f - alpha);
          o[c] = static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
        }
        o[3] = 255;
      }
    }
  }

  // Box average of each block of the full picture, rounded to nearest.
  void shrink(const std::uint8_t* full, std::uint8_t* out) const {
    const std::uint32_t block = picture_px / tile_px_;
    const std::uint32_t n = block * block;
    for (std::uint32_t y = 0; y < tile_px_; ++y) {
      for (std::uint32_t x = 0; x < tile_px_; ++x) {
        for (std::uint32_t c = 0; c < 4; ++c) {
          std::uint32_t sum = 0;
          for (std::uint32_t by = 0; by < block; ++by) {
            for (std::uint32_t bx = 0; bx < block; ++bx) {
              sum += full[((y * block + by) * picture_px + x * block + bx) * 4 + c];
            }
          }
          out[(y * tile_px_ + x) * 4 + c] = static_cast<std::uint8_t>((sum + n / 2) / n);
        }
      }
    }
  }

  std::uint32_t tile_px_;
  std::size_t picture_bytes_;
  std::array<std::int32_t, hues> solid_slot_;
  std::array<std::int32_t, hues> open_slot_;
  std::vector<std::uint8_t> pixels_;  // slots of mineral_count pictures each
};

// Chunk (i, j) of the region into its place; tile row 15 is the chunk's top.
void draw_chunk(const SettledChunk& chunk, WorldTile origin, const TilePictures& pictures, engine::Image& image,
                std::uint32_t i, std::uint32_t j, std::uint32_t rows_of_chunks) {
  const std::uint32_t p = pictures.tile_px();
  const std::size_t stride = std::size_t{image.width} * 4;
  const std::size_t left = std::size_t{i} * chunk_tiles * p;
  const std::size_t top = std::size_t{rows_of_chunks - 1 - j} * chunk_tiles * p;
  const std::size_t row_bytes = std::size_t{p} * 4;
  for (std::uint32_t ty = 0; ty < chunk_tiles; ++ty) {
    std::uint8_t* tile_row = image.rgba.data() + (top + std::size_t{chunk_tiles - 1 - ty} * p) * stride + left * 4;
    for (std::uint32_t tx = 0; tx < chunk_tiles; ++tx) {
      const std::uint8_t* picture = pictures.picture(chunk.tiles[tx + ty * chunk_tiles], origin);
      std::uint8_t* dst = tile_row + std::size_t{tx} * row_bytes;
      for (std::uint32_t y = 0; y < p; ++y) std::memcpy(dst + y * stride, picture + y * row_bytes, row_bytes);
    }
  }
}

// One chunk as the viewer settles it. Without a folder for its column a chunk
// has no user build file to look up.
SettledChunk settle(WorldTile origin, const std::filesystem::path& assets, bool column_has_files) {
  const GeneratedChunk generated = generate_chunk(origin.x, origin.y);
  SettledChunk settled;
  const Chunk* source = generated.source.get();
  ChunkSource replacement;
  switch (placement_for(generated.kind, origin)) {
    case Placement::Keep:
      break;
    case Placement::Build:
      // A build's position is the viewer's chunk position, relative to its
      // camera anchor; its tiles do not depend on it.
      replacement = std::make_unique<Build>(0, 0, chunk_tiles, chunk_tiles, generated.kind);
      break;
    case Placement::UserBuild: {
      if (!column_has_files) break;
      // A missing file is the usual case and stays quiet: nearly every chunk has none.
      UserBuildFile file = read_user_build_file(assets, origin);
      replacement = std::move(file.build);
      if (!replacement && !file.missing) settled.complaint = describe(user_build_path(origin), file.error);
      break;
    }
  }
  if (replacement) source = replacement.get();
  for (std::uint32_t y = 0; y < chunk_tiles; ++y) {
    for (std::uint32_t x = 0; x < chunk_tiles; ++x) settled.tiles[x + y * chunk_tiles] = source->at_rel(x, y);
  }
  return settled;
}

}  // namespace

bool valid_tile_px(std::uint32_t tile_px) {
  return std::find(map_tile_px_choices.begin(), map_tile_px_choices.end(), tile_px) != map_tile_px_choices.end();
}

std::optional<Diagnostic> region_problem(const MapRegion& region, std::uint32_t tile_px) {
  if (region.width == 0 || region.height == 0) return Diagnostic{"the region must be at least 1 x 1 chunks"};
  const std::uint64_t last_x = region.origin.x + std::uint64_t{chunk_tiles} * (region.width - 1);
  const std::uint64_t last_y = region.origin.y + std::uint64_t{chunk_tiles} * (region.height - 1);
  if (last_x > UINT32_MAX || last_y > UINT32_MAX) {
    return Diagnostic{"the region leaves the world: its top-right chunk would start at (" + std::to_string(last_x) + ", " +
           std::to_string(last_y) + "), beyond 4294967295"};
  }
  const std::uint64_t w = pixel_side(region.width, tile_px);
  const std::uint64_t h = pixel_side(region.height, tile_px);
  const std::string size = std::to_string(w) + " x " + std::to_string(h) + " pixels";
  if (w > max_map_side || h > max_map_side) {
    return Diagnostic{"the image would be " + size + "; a side can have at most " + std::to_string(max_map_side) +
                      " (choose a smaller region or a smaller --tile-px)"};
  }
  if (w * h > max_map_pixels) {
    return Diagnostic{"the image would be " + size + ", more than 1 gigapixel (" + std::to_string(max_map_pixels) +
                      "); choose a smaller region or a smaller --tile-px"};
  }
  return std::nullopt;
}

std::uint32_t map_pixel_width(const MapRegion& region, std::uint32_t tile_px) {
  return static_cast<std::uint32_t>(pixel_side(region.width, tile_px));
}

std::uint32_t map_pixel_height(const MapRegion& region, std::uint32_t tile_px) {
  return static_cast<std::uint32_t>(pixel_side(region.height, tile_px));
}

SettledChunk settle_chunk(WorldTile origin, const std::filesystem::path& assets) {
  return settle(origin, assets, true);
}

Outcome<engine::Image> load_atlas(const std::filesystem::path& assets) {
  const std::filesystem::path file = assets / atlas_path;
  engine::FileRead read = engine::read_asset_file(file);
  if (read.error) return Diagnostic{describe(file.string(), Diagnostic{"cannot be read (" + read.error->message + ")"})};
  Outcome<engine::Image> decoded = engine::decode_png(std::as_bytes(std::span<const char>(read.bytes)));
  if (auto* error = std::get_if<Diagnostic>(&decoded)) return Diagnostic{describe(file.string(), *error)};
  return decoded;
}

MapImage render_map(const MapRegion& region, const std::filesystem::path& assets, const engine::Image& atlas,
                    const MapRenderOptions& options) {
  if (!valid_tile_px(options.tile_px)) fail("map tile size of " + std::to_string(options.tile_px) + " pixels");
  if (const auto problem = region_problem(region, options.tile_px)) fail("map region: " + problem->message);

  const TilePictures pictures(atlas, options.tile_px, region);
  MapImage map;
  map.image.width = map_pixel_width(region, options.tile_px);
  map.image.height = map_pixel_height(region, options.tile_px);
  map.image.rgba.resize(std::size_t{map.image.width} * map.image.height * 4);
  std::vector<std::vector<std::string>> complaints(region.height);
  // Most columns of the world have no folder of user builds, and their chunks
  // need no look-up each. Whatever stands in a folder's place is looked into
  // chunk by chunk, as the viewer would.
  std::vector<char> column_has_files(region.width);
  for (std::uint32_t i = 0; i < region.width; ++i) {
    std::error_code ec;
    const WorldTile column_origin{region.origin.x + chunk_tiles * i, 0};
    const std::filesystem::path column = (assets / user_build_path(column_origin)).parent_path();
    column_has_files[i] = std::filesystem::symlink_status(column, ec).type() != std::filesystem::file_type::not_found;
  }

  // Rows of chunks are drawn on any thread, each into its own band of the
  // image with its own complaints, and taken in order on this one: the
  // result is the same for any number of threads.
  WorkerPool pool(options.threads == 0 ? all_cores() : options.threads);
  const std::uint64_t total = std::uint64_t{region.width} * region.height;
  auto last_report = std::chrono::steady_clock::now();
  pool.for_each_in_order(
      region.height,
      [&](std::size_t row) {
        const auto j = static_cast<std::uint32_t>(row);
        for (std::uint32_t i = 0; i < region.width; ++i) {
          const WorldTile origin{region.origin.x + chunk_tiles * i, region.origin.y + chunk_tiles * j};
          SettledChunk chunk = settle(origin, assets, column_has_files[i] != 0);
          draw_chunk(chunk, origin, pictures, map.image, i, j, region.height);
          if (!chunk.complaint.empty()) complaints[j].push_back(std::move(chunk.complaint));
        }
      },
      [&](std::size_t row) {
        if (!options.progress) return;
        const auto now = std::chrono::steady_clock::now();
        if (now - last_report < progress_interval) return;
        last_report = now;
        options.progress(std::uint64_t{region.width} * (row + 1), total);
      });
  if (options.progress) options.progress(total, total);

  for (std::vector<std::string>& row : complaints) {
    for (std::string& line : row) map.complaints.push_back(std::move(line));
  }
  return map;
}
