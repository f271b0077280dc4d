#include "maps/chunk_pictures.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <system_error>
#include <utility>

#include "base/fail.h"
#include "builds/build.h"
#include "builds/placement.h"
#include "builds/user_build_file.h"
#include "world/generate.h"

namespace {

constexpr std::uint32_t picture_px = 16;  // atlas pictures are 16 x 16
constexpr std::uint32_t hues = tint_hues;
constexpr std::uint32_t hue_band_shift = tint_band_shift;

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

// The window multiplies the picture by the tint, drops pixels whose alpha
// ends up below the cut-off and blends the rest over its background. An index
// beyond the atlas's pictures draws nothing, as in the window.
void compose(const engine::Image& atlas, std::uint32_t index, const engine::Color& tint, std::uint8_t* out) {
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
        const float v =
            alpha < engine::alpha_cutoff ? back[c] : texel[c] / 255.0f * tints[c] * alpha + back[c] * (1.0f - alpha);
        o[c] = static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
      }
      o[3] = 255;
    }
  }
}

// Box average of each block of the full picture, rounded to nearest.
void shrink(const std::uint8_t* full, std::uint8_t* out, std::uint32_t tile_px) {
  const std::uint32_t block = picture_px / tile_px;
  const std::uint32_t n = block * block;
  for (std::uint32_t y = 0; y < tile_px; ++y) {
    for (std::uint32_t x = 0; x < tile_px; ++x) {
      for (std::uint32_t c = 0; c < 4; ++c) {
        std::uint32_t sum = 0;
        for (std::uint32_t by = 0; by < block; ++by) {
          for (std::uint32_t bx = 0; bx < block; ++bx) {
            sum += full[((y * block + by) * picture_px + x * block + bx) * 4 + c];
          }
        }
        out[(y * tile_px + x) * 4 + c] = static_cast<std::uint8_t>((sum + n / 2) / n);
      }
    }
  }
}

// The generated chunk, replaced by its Build or by the user build that
// user_build() finds when placement asks for one.
template <class UserBuildOf>
void settle_into(SettledChunk& settled, WorldTile origin, UserBuildOf&& user_build) {
  // Most chunks keep their cave tiles, which need no allocation; a point of
  // interest is rebuilt from its cave the one way streaming does it.
  const ChunkKind kind = generate_cave_tiles(origin.x, origin.y, settled.tiles);
  GeneratedChunk poi;
  const Chunk* source = nullptr;
  if (kind == ChunkKind::Poi) {
    poi = generate_chunk(origin.x, origin.y);
    source = poi.source.get();
  }
  std::unique_ptr<Build> build;
  switch (placement_for(kind, origin)) {
    case Placement::Keep: break;
    case Placement::Build:
      // A build's position is the viewer's chunk position, relative to its
      // camera anchor; its tiles do not depend on it.
      build = std::make_unique<Build>(0, 0, chunk_tiles, chunk_tiles, kind);
      source = build.get();
      break;
    case Placement::UserBuild:
      if (const Chunk* picture = user_build()) source = picture;
      break;
  }
  if (!source) return;
  for (std::uint32_t y = 0; y < chunk_tiles; ++y) {
    for (std::uint32_t x = 0; x < chunk_tiles; ++x) settled.tiles[x + y * chunk_tiles] = source->at_rel(x, y);
  }
}

}  // namespace

bool valid_tile_px(std::uint32_t tile_px) {
  return std::find(map_tile_px_choices.begin(), map_tile_px_choices.end(), tile_px) != map_tile_px_choices.end();
}

SettledChunk settle_chunk(WorldTile origin, const std::filesystem::path& assets, bool column_has_files) {
  SettledChunk settled;
  std::unique_ptr<UserBuild> read;
  settle_into(settled, origin, [&]() -> const Chunk* {
    if (!column_has_files) return nullptr;
    // A missing file is the usual case and stays quiet: nearly every chunk has none.
    UserBuildFile file = read_user_build_file(assets, origin);
    read = std::move(file.build);
    if (!read && !file.missing) settled.complaint = describe(user_build_path(origin), file.error);
    return read.get();
  });
  return settled;
}

SettledChunk settle_chunk(WorldTile origin, const UserBuildSource& user_builds) {
  SettledChunk settled;
  settle_into(settled, origin, [&]() { return user_builds.user_build(origin); });
  return settled;
}

bool user_build_column_exists(const std::filesystem::path& assets, std::uint32_t x) {
  std::error_code ec;
  const std::filesystem::path column = (assets / user_build_path(WorldTile{x, 0})).parent_path();
  return std::filesystem::symlink_status(column, ec).type() != std::filesystem::file_type::not_found;
}

TilePictures::TilePictures(const engine::Image& atlas, std::uint32_t tile_px, WorldTile first, WorldTile last)
    : tile_px_(tile_px), picture_bytes_(std::size_t{tile_px} * tile_px * 4) {
  solid_slot_.fill(-1);
  open_slot_.fill(-1);
  const std::array<bool, hues> solid_hues = hues_between(first.y, last.y);
  const std::array<bool, hues> open_hues = hues_between(first.x, last.x);
  for (std::uint32_t hue = 0; hue < hues; ++hue) {
    // The tint functions read only the hue's band of the origin.
    const std::uint32_t band_start = hue << hue_band_shift;
    if (solid_hues[hue]) solid_slot_[hue] = add_slot(atlas, solid_tint({0, band_start}));
    if (open_hues[hue]) open_slot_[hue] = add_slot(atlas, open_tint({band_start, 0}));
  }
}

std::size_t TilePictures::slot_of(Mineral m, WorldTile origin) const {
  const std::int32_t slot = solid(m) ? solid_slot_[tint_hue(origin.y)] : open_slot_[tint_hue(origin.x)];
  if (slot < 0) fail("no tile picture prepared for the tint of origin " + hex8(origin.x) + "," + hex8(origin.y));
  return std::size_t(slot) * mineral_count + m;
}

const std::uint8_t* TilePictures::picture(Mineral m, WorldTile origin) const {
  return pixels_.data() + slot_of(m, origin) * picture_bytes_;
}

const std::uint8_t* TilePictures::picture_rgb(Mineral m, WorldTile origin) const {
  return pixels_rgb_.data() + slot_of(m, origin) * (picture_bytes_ / 4 * 3);
}

std::int32_t TilePictures::add_slot(const engine::Image& atlas, const engine::Color& tint) {
  const auto slot = static_cast<std::int32_t>(pixels_.size() / (mineral_count * picture_bytes_));
  std::array<std::uint8_t, picture_px * picture_px * 4> full;
  for (Mineral m = 0; m < mineral_count; ++m) {
    compose(atlas, atlas_index(m), tint, full.data());
    const std::size_t at = pixels_.size();
    pixels_.resize(at + picture_bytes_);
    shrink(full.data(), pixels_.data() + at, tile_px_);
    for (std::size_t k = at; k < pixels_.size(); k += 4)
      pixels_rgb_.insert(pixels_rgb_.end(), &pixels_[k], &pixels_[k + 3]);
  }
  return slot;
}

void draw_chunk(const SettledChunk& chunk, WorldTile origin, const TilePictures& pictures, engine::Image& image,
                std::size_t left, std::size_t top) {
  const std::uint32_t p = pictures.tile_px();
  const std::size_t stride = std::size_t{image.width} * 4;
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

void draw_chunk_rgb(const SettledChunk& chunk, WorldTile origin, const TilePictures& pictures, std::uint8_t* window,
                    std::size_t stride, std::int64_t left, std::int64_t top, std::uint32_t columns,
                    std::uint32_t rows) {
  const std::int64_t p = pictures.tile_px();
  const std::int64_t side = p * chunk_tiles;
  // The chunk's pixels that the window shows, counted from its top-left corner.
  const std::int64_t x0 = std::max<std::int64_t>(0, -left), x1 = std::min<std::int64_t>(side, columns - left);
  const std::int64_t y0 = std::max<std::int64_t>(0, -top), y1 = std::min<std::int64_t>(side, rows - top);
  if (x0 >= x1 || y0 >= y1) return;
  const std::size_t row_bytes = static_cast<std::size_t>(p) * 3;
  std::array<const std::uint8_t*, chunk_tiles * chunk_tiles> drawn;
  for (std::size_t k = 0; k < drawn.size(); ++k) drawn[k] = pictures.picture_rgb(chunk.tiles[k], origin);
  for (std::int64_t y = y0; y < y1; ++y) {
    const auto ty = static_cast<std::uint32_t>(chunk_tiles - 1 - y / p);
    const std::size_t picture_row = static_cast<std::size_t>(y % p) * row_bytes;
    std::uint8_t* out = window + static_cast<std::size_t>(top + y) * stride;
    for (std::int64_t x = x0; x < x1;) {
      const auto tx = static_cast<std::uint32_t>(x / p);
      const std::int64_t end = std::min<std::int64_t>(x1, (tx + 1) * p);
      const std::uint8_t* picture = drawn[tx + ty * chunk_tiles] + picture_row;
      std::memcpy(out + static_cast<std::size_t>(left + x) * 3, picture + static_cast<std::size_t>(x % p) * 3,
                  static_cast<std::size_t>(end - x) * 3);
      x = end;
    }
  }
}
