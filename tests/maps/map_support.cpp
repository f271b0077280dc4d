/*
 * Renders map regions with one shared atlas, cuts pixels and chunks out of the results, and
 * computes a tile's colours by direct blending so that tests have a second answer to compare with.
 * The atlas is loaded on first use and then reused by each render. The remaining helpers find
 * chunks that ask for a drawing, write build files and list folders.
 */
#include "map_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <variant>

#include "builds/build.h"
#include "viewer/spawn.h"
#include "world/generate.h"

namespace map_render_test {

std::filesystem::path source_assets() { return QUORVEN_SOURCE_ASSETS; }

const engine::Image& source_atlas() {
  static const engine::Image atlas = [] {
    // The load runs once per process. If it fails, the test that called first is marked as failed,
    // and later callers get the same empty image with no new report.
    auto loaded = load_atlas(source_assets());
    if (const auto* error = std::get_if<Diagnostic>(&loaded)) {
      ADD_FAILURE() << error->message;
      return engine::Image{};
    }
    return std::get<engine::Image>(std::move(loaded));
  }();
  return atlas;
}

WorldTile start_chunk(std::int32_t x, std::int32_t y) {
  // Negative positions step left and down: (-8, -5) gives 0x3fffff80, 0x80cfffb0.
  return {static_cast<std::uint32_t>(0x40000000 + 16 * x), static_cast<std::uint32_t>(0x80d00000u + 16 * y)};
}

MapImage render(const MapRegion& region, const std::filesystem::path& assets, std::uint32_t tile_px, unsigned threads) {
  MapRenderOptions options;
  options.tile_px = tile_px;
  options.threads = threads;
  return render_map(region, assets, source_atlas(), options);
}

engine::Image crop(const engine::Image& image, std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h) {
  engine::Image out{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4)};
  for (std::uint32_t row = 0; row < h; ++row) {
    // The caller keeps the rectangle inside the image. The row is widened to size_t before
    // multiplying, so offsets into big exports do not wrap at 32 bits.
    const auto* from = image.rgba.data() + ((std::size_t{y} + row) * image.width + x) * 4;
    std::copy_n(from, std::size_t{w} * 4, out.rgba.data() + std::size_t{row} * w * 4);
  }
  return out;
}

engine::Image chunk_of(const MapImage& map, const MapRegion& region, std::uint32_t tile_px, std::uint32_t i,
                       std::uint32_t j) {
  const std::uint32_t side = 16 * tile_px;
  // Image rows run down while j counts up: in a region 10 chunks high at 16 pixels per tile, j = 0
  // starts at pixel row 9 * 256 = 2304.
  return crop(map.image, i * side, (region.height - 1 - j) * side, side, side);
}

engine::Image reference_tile(const engine::Image& atlas, Mineral m, WorldTile origin) {
  const engine::Color tint = solid(m) ? solid_tint(origin) : open_tint(origin);
  const engine::Color& bg = engine::background_color;
  // Rounded to whole 8-bit steps before blending, since that is all the framebuffer can hold.
  const double back[3] = {std::round(bg.r * 255.0) / 255.0, std::round(bg.g * 255.0) / 255.0,
                          std::round(bg.b * 255.0) / 255.0};
  const double tints[3] = {tint.r, tint.g, tint.b};
  const std::uint32_t columns = atlas.width / 16;
  const std::uint32_t index = atlas_index(m);
  engine::Image out{16, 16, std::vector<std::uint8_t>(16 * 16 * 4)};
  for (std::uint32_t y = 0; y < 16; ++y) {
    for (std::uint32_t x = 0; x < 16; ++x) {
      const std::size_t ax = (index % columns) * 16 + x, ay = (index / columns) * 16 + y;
      const std::uint8_t* texel = atlas.rgba.data() + (ay * atlas.width + ax) * 4;
      const double a = texel[3] / 255.0;
      std::uint8_t* o = out.rgba.data() + (y * 16 + x) * 4;
      for (int c = 0; c < 3; ++c) {
        // The smallest nonzero alpha, 1/255, is about 0.0039, so only fully transparent texels
        // take the plain background.
        const double v = a < 0.001 ? back[c] : texel[c] / 255.0 * tints[c] * a + back[c] * (1.0 - a);
        o[c] = static_cast<std::uint8_t>(std::lround(v * 255.0));
      }
      o[3] = 255;
    }
  }
  return out;
}

std::vector<WorldTile> user_build_origins(const MapRegion& region) {
  std::vector<WorldTile> out;
  // Goes bottom row first, left to right, so callers can rely on the order of the result.
  for (std::uint32_t j = 0; j < region.height; ++j) {
    for (std::uint32_t i = 0; i < region.width; ++i) {
      const WorldTile origin{region.origin.x + 16 * i, region.origin.y + 16 * j};
      if (placement_for(generate_chunk(origin.x, origin.y).kind, origin) == Placement::UserBuild) {
        out.push_back(origin);
      }
    }
  }
  return out;
}

void write_file(const std::filesystem::path& path, std::string_view content) {
  std::filesystem::create_directories(path.parent_path());
  // The temporary stream closes at the end of the statement, so the content is written out before
  // this returns.
  std::ofstream(path, std::ios::binary) << content;
}

std::string user_build_file(const std::vector<std::string>& rows) {
  std::string text = "UserBuildData(\n    tiles: \"\n";
  for (const std::string& row : rows) text += row + "\n";
  return text + "\",\n)\n";
}

std::vector<std::string> names_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  // directory_iterator promises no order, so sorting makes the lists comparable.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace map_render_test
