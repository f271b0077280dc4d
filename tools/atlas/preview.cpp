// Shows how the atlas reads on screen: draws a 40 x 24 tile window with the
// chunk tints (a muted hue for solid tiles, a saturated one for the rest,
// multiplied into the pictures) over a dark background and writes a PNG.
//
// Usage: quorven-atlas-preview ATLAS.png OUTPUT.png [--world X Y | --map FILE]
//                              [--hues OPEN SOLID] [--scale N]
//   --world X Y  the generated world whose bottom-left tile is (X, Y), dressed as
//                streamed chunks are (default: the start view's origin)
//   --map FILE   mineral numbers, one row of tiles per line, top row first
//   --hues       tint hues in degrees (default: those of the world position,
//                the start view's for --map)
//   --scale N    pixels per atlas pixel (default 2)
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/loaders.h"
#include "world/cave.h"
#include "world/mineral.h"

namespace {

constexpr int tile_px = 16;
constexpr std::uint32_t view_w = 40, view_h = 24;
constexpr std::uint32_t start_x = 0x40000000u, start_y = 0x80D00000u;

struct TileMap {
  std::uint32_t w = 0, h = 0;
  std::vector<Mineral> tiles;  // row-major, row 0 at the bottom
};

struct Rgb {
  float r, g, b;
};

// Hue in degrees, saturation and lightness in [0, 1].
Rgb hsl(float hue, float saturation, float lightness) {
  const float c = (1.0f - std::fabs(2.0f * lightness - 1.0f)) * saturation;
  const float h = hue / 60.0f;
  const float x = c * (1.0f - std::fabs(std::fmod(h, 2.0f) - 1.0f));
  const float m = lightness - c / 2.0f;
  Rgb rgb{0, 0, 0};
  if (h < 1)
    rgb = {c, x, 0};
  else if (h < 2)
    rgb = {x, c, 0};
  else if (h < 3)
    rgb = {0, c, x};
  else if (h < 4)
    rgb = {0, x, c};
  else if (h < 5)
    rgb = {x, 0, c};
  else
    rgb = {c, 0, x};
  return {rgb.r + m, rgb.g + m, rgb.b + m};
}

float band_hue(std::uint32_t origin) { return static_cast<float>((origin >> 12) % 360u); }

// The world as streaming shows it: generated with a two-tile margin, then
// dressed and covered, which leaves exactly the window.
TileMap world_window(std::uint32_t x, std::uint32_t y) {
  const Cave raw(x - 2, y - 2, view_w + 4, view_h + 4);
  const Cave done = cover_exposed(dress_edges(raw));
  return {done.w(), done.h(), done.tiles()};
}

// The map, or why not (the message names the file).
Outcome<TileMap> read_map(const std::string& path) {
  std::ifstream in(path);
  if (!in) return Diagnostic{"cannot open " + path};
  std::vector<std::vector<Mineral>> rows;
  std::string text;
  while (std::getline(in, text)) {
    std::istringstream words(text);
    std::vector<Mineral> row;
    std::string word;
    while (words >> word) {
      unsigned value = 0;
      const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
      if (ec != std::errc{} || end != word.data() + word.size() || value >= mineral_count) {
        return Diagnostic{describe(path, Diagnostic{"\"" + word + "\" is not a mineral number",
                                                    static_cast<std::uint32_t>(rows.size() + 1), 1})};
      }
      row.push_back(static_cast<Mineral>(value));
    }
    if (row.empty()) continue;
    if (!rows.empty() && row.size() != rows.front().size()) {
      return Diagnostic{
          describe(path, Diagnostic{"rows differ in length", static_cast<std::uint32_t>(rows.size() + 1), 1})};
    }
    rows.push_back(std::move(row));
  }
  if (rows.empty()) {
    return Diagnostic{describe(path, Diagnostic{"no tiles"})};
  }
  TileMap map{static_cast<std::uint32_t>(rows.front().size()), static_cast<std::uint32_t>(rows.size()), {}};
  for (auto row = rows.rbegin(); row != rows.rend(); ++row) map.tiles.insert(map.tiles.end(), row->begin(), row->end());
  return map;
}

engine::Image render(const TileMap& map, const engine::Image& atlas, float open_hue, float solid_hue, int scale) {
  const Rgb open_tint = hsl(open_hue, 1.0f, 0.5f), solid_tint = hsl(solid_hue, 0.6f, 0.4f);
  const Rgb background{0.06f, 0.055f, 0.085f};
  const std::uint32_t columns = atlas.width / tile_px;
  engine::Image out;
  out.width = map.w * tile_px * static_cast<std::uint32_t>(scale);
  out.height = map.h * tile_px * static_cast<std::uint32_t>(scale);
  out.rgba.assign(std::size_t{out.width} * out.height * 4, 255);
  for (std::uint32_t oy = 0; oy < out.height; ++oy)
    for (std::uint32_t ox = 0; ox < out.width; ++ox) {
      const std::uint32_t px = ox / static_cast<std::uint32_t>(scale), py = oy / static_cast<std::uint32_t>(scale);
      const std::uint32_t tx = px / tile_px, ty = map.h - 1 - py / tile_px;
      const Mineral m = map.tiles[ty * map.w + tx];
      const std::uint32_t index = atlas_index(m);
      const std::uint32_t ax = (index % columns) * tile_px + px % tile_px;
      const std::uint32_t ay = (index / columns) * tile_px + py % tile_px;
      Rgb colour = background;
      if (ay < atlas.height) {
        const std::uint8_t* a = &atlas.rgba[(std::size_t{ay} * atlas.width + ax) * 4];
        const float alpha = static_cast<float>(a[3]) / 255.0f;
        if (alpha >= 0.001f) {
          const Rgb tint = solid(m) ? solid_tint : open_tint;
          colour.r += (static_cast<float>(a[0]) / 255.0f * tint.r - colour.r) * alpha;
          colour.g += (static_cast<float>(a[1]) / 255.0f * tint.g - colour.g) * alpha;
          colour.b += (static_cast<float>(a[2]) / 255.0f * tint.b - colour.b) * alpha;
        }
      }
      std::uint8_t* o = &out.rgba[(std::size_t{oy} * out.width + ox) * 4];
      o[0] = static_cast<std::uint8_t>(std::lround(colour.r * 255.0f));
      o[1] = static_cast<std::uint8_t>(std::lround(colour.g * 255.0f));
      o[2] = static_cast<std::uint8_t>(std::lround(colour.b * 255.0f));
    }
  return out;
}

template <typename T>
bool parse(std::string_view text, T& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc{} && end == text.data() + text.size();
}

int usage() {
  std::fprintf(stderr,
               "usage: quorven-atlas-preview ATLAS.png OUTPUT.png [--world X Y | --map FILE] "
               "[--hues OPEN SOLID] [--scale N]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  const std::string atlas_path = argv[1], out_path = argv[2];
  std::uint32_t x = start_x, y = start_y;
  std::string map_path;
  std::optional<float> open_hue, solid_hue;
  int scale = 2;
  for (int i = 3; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const int left = argc - i - 1;
    if (arg == "--world" && left >= 2) {
      if (!parse(argv[i + 1], x) || !parse(argv[i + 2], y)) return usage();
      i += 2;
    } else if (arg == "--map" && left >= 1) {
      map_path = argv[++i];
    } else if (arg == "--hues" && left >= 2) {
      float open_degrees = 0, solid_degrees = 0;
      if (!parse(argv[i + 1], open_degrees) || !parse(argv[i + 2], solid_degrees) || !std::isfinite(open_degrees) ||
          !std::isfinite(solid_degrees))
        return usage();
      open_hue = std::fmod(std::fabs(open_degrees), 360.0f);
      solid_hue = std::fmod(std::fabs(solid_degrees), 360.0f);
      i += 2;
    } else if (arg == "--scale" && left >= 1) {
      if (!parse(argv[++i], scale) || scale < 1 || scale > 8) return usage();
    } else {
      return usage();
    }
  }
  if (map_path.empty() && (x < 2 || y < 2 || x > 0xFFFFFFFFu - view_w - 2 || y > 0xFFFFFFFFu - view_h - 2)) {
    std::fprintf(stderr, "quorven-atlas-preview: the window must lie inside the world\n");
    return 2;
  }

  Outcome<engine::Image> read = engine::read_png(atlas_path);
  if (auto* d = std::get_if<Diagnostic>(&read)) {
    std::fprintf(stderr, "quorven-atlas-preview: %s\n", describe(atlas_path, *d).c_str());
    return 1;
  }
  const engine::Image atlas = std::move(std::get<engine::Image>(read));
  if (atlas.width < tile_px) {
    std::fprintf(stderr, "quorven-atlas-preview: %s is narrower than one tile\n", atlas_path.c_str());
    return 1;
  }
  TileMap map;
  if (map_path.empty()) {
    map = world_window(x, y);
  } else {
    Outcome<TileMap> read = read_map(map_path);
    if (auto* d = std::get_if<Diagnostic>(&read)) {
      std::fprintf(stderr, "quorven-atlas-preview: %s\n", d->message.c_str());
      return 1;
    }
    map = std::move(std::get<TileMap>(read));
  }
  const engine::Image out = render(map, atlas, open_hue.value_or(band_hue(x)), solid_hue.value_or(band_hue(y)), scale);
  if (const auto d = engine::write_png(out_path, out)) {
    std::fprintf(stderr, "quorven-atlas-preview: %s\n", describe(out_path, *d).c_str());
    return 1;
  }
  return 0;
}
