#include "maps/map_render.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "map_support.h"
#include "viewer.h"
#include "world/generate.h"

namespace {

using namespace map_render_test;
using quorven_test::TempDir;

// Around the viewer's start: holds the committed user builds at chunks
// (-1, 1), (1, 0), (2, 0) and (1, -1), points of interest and open chunks.
const MapRegion start_region{start_chunk(-2, -1), 6, 4};

// The largest difference of two same-sized images in any channel; 256 when
// their sizes differ.
int max_difference(const engine::Image& a, const engine::Image& b) {
  if (a.width != b.width || a.height != b.height || a.rgba.size() != b.rgba.size()) return 256;
  int most = 0;
  for (std::size_t k = 0; k < a.rgba.size(); ++k) most = std::max(most, std::abs(a.rgba[k] - b.rgba[k]));
  return most;
}

// An assets folder of its own with a copy of the committed atlas.
struct ScratchAssets {
  TempDir dir;
  ScratchAssets() { std::filesystem::copy_file(source_assets() / "atlas.png", dir.path() / "atlas.png"); }
  const std::filesystem::path& path() const { return dir.path(); }
  void put(WorldTile origin, std::string_view content) const { write_file(path() / user_build_path(origin), content); }
};

// Row r from the top is wall up to column r: tells rows and columns apart.
std::vector<std::string> staircase() {
  std::vector<std::string> rows;
  for (std::size_t r = 0; r < 16; ++r) rows.push_back(std::string(r + 1, '#') + std::string(15 - r, ' '));
  return rows;
}

TEST(RenderMap, ChunkAloneEqualsItsPlaceInALargerRender) {
  for (const std::uint32_t tile_px : {16u, 2u}) {
    const MapImage whole = render(start_region, source_assets(), tile_px);
    ASSERT_EQ(whole.image.width, 6 * 16 * tile_px);
    ASSERT_EQ(whole.image.height, 4 * 16 * tile_px);
    // Corners, the committed user builds at (-1, 1) and (1, 0), and inner chunks.
    const std::uint32_t places[][2] = {{0, 0}, {5, 0}, {0, 3}, {5, 3}, {1, 2}, {3, 1}, {2, 1}};
    for (const auto& [i, j] : places) {
      SCOPED_TRACE("tile_px " + std::to_string(tile_px) + ", chunk " + std::to_string(i) + "," + std::to_string(j));
      const MapRegion alone{{start_region.origin.x + 16 * i, start_region.origin.y + 16 * j}, 1, 1};
      const MapImage single = render(alone, source_assets(), tile_px);
      EXPECT_EQ(max_difference(single.image, chunk_of(whole, start_region, tile_px, i, j)), 0);
    }
  }
}

// Every tile is its atlas picture times its chunk's tint over the background,
// with the top tile row at the top. Both regions straddle hue bands in both
// directions; in the first the open-tile hue wraps from 359 to 0.
TEST(RenderMap, TilesAreTheTintedAtlasPicturesOverTheBackground) {
  const std::uint32_t band_of_hue_0 = 262080u * 4096u;  // 262080 = 728 * 360
  for (const MapRegion& region : {MapRegion{{band_of_hue_0 - 32, start_chunk(0, -1).y}, 4, 2}, start_region}) {
    const MapImage map = render(region, source_assets(), 16);
    for (std::uint32_t j = 0; j < region.height; ++j) {
      for (std::uint32_t i = 0; i < region.width; ++i) {
        const WorldTile origin{region.origin.x + 16 * i, region.origin.y + 16 * j};
        const SettledChunk chunk = settle_chunk(origin, source_assets());
        const engine::Image drawn = chunk_of(map, region, 16, i, j);
        for (std::uint32_t ty = 0; ty < 16; ++ty) {
          for (std::uint32_t tx = 0; tx < 16; ++tx) {
            const Mineral m = chunk.tiles[tx + ty * 16];
            ASSERT_LE(
                max_difference(crop(drawn, tx * 16, (15 - ty) * 16, 16, 16), reference_tile(source_atlas(), m, origin)),
                1)
                << hex8(origin.x) << "," << hex8(origin.y) << " tile " << tx << "," << ty << " mineral " << int(m);
          }
        }
      }
    }
  }
}

TEST(RenderMap, TilesWhosePictureTheAtlasLacksShowTheBackground) {
  // One opaque white picture: every tile asks for a picture beyond it.
  const engine::Image atlas{16, 16, std::vector<std::uint8_t>(16 * 16 * 4, 255)};
  MapRenderOptions options;
  options.tile_px = 4;
  const MapImage map = render_map({start_chunk(0, 0), 2, 1}, source_assets(), atlas, options);
  const engine::Color& bg = engine::background_color;
  const std::uint8_t back[4] = {static_cast<std::uint8_t>(std::lround(bg.r * 255.0f)),
                                static_cast<std::uint8_t>(std::lround(bg.g * 255.0f)),
                                static_cast<std::uint8_t>(std::lround(bg.b * 255.0f)), 255};
  for (std::size_t k = 0; k < map.image.rgba.size(); ++k) ASSERT_EQ(map.image.rgba[k], back[k % 4]) << k;
}

// With every atlas picture opaque white, each exported pixel is its tile's
// tint. The four chunks across straddle the wrap of the open-tile hue from 359
// to 0, the two up a band of the solid-tile hue; the bytes are worked out by
// hand from the hue-saturation-lightness model (open: S 1, L 0.5; solid: S 0.6,
// L 0.4).
TEST(RenderMap, AWhitePictureShowsItsChunksTintInTheExport) {
  using Rgb = std::array<int, 3>;
  const std::uint32_t band_of_hue_0 = 262080u * 4096u;  // 262080 = 728 * 360
  const MapRegion region{{band_of_hue_0 - 32, 0x80d00000u - 16}, 4, 2};
  const Rgb open_of_column[] = {{255, 0, 4}, {255, 0, 4}, {255, 0, 0}, {255, 0, 0}};  // hues 359, 359, 0, 0
  const Rgb solid_of_row[] = {{41, 92, 163}, {41, 90, 163}};                          // hues 215, 216
  const engine::Image white{256, 256, std::vector<std::uint8_t>(256 * 256 * 4, 255)};
  const MapImage map = render_map(region, source_assets(), white, MapRenderOptions{});
  std::set<Rgb> seen;
  for (std::uint32_t j = 0; j < region.height; ++j) {
    for (std::uint32_t i = 0; i < region.width; ++i) {
      const engine::Image chunk = chunk_of(map, region, 16, i, j);
      for (std::size_t k = 0; k < chunk.rgba.size(); k += 4) {
        const Rgb pixel{chunk.rgba[k], chunk.rgba[k + 1], chunk.rgba[k + 2]};
        ASSERT_TRUE(pixel == open_of_column[i] || pixel == solid_of_row[j])
            << "chunk " << i << "," << j << " pixel " << k / 4 << ": " << pixel[0] << "," << pixel[1] << ","
            << pixel[2];
        seen.insert(pixel);
      }
    }
  }
  EXPECT_EQ(seen.size(), 4u) << "every hue of the region shows somewhere";
}

TEST(RenderMap, SmallerTilesAreTheAveragesOfTheFullPicture) {
  const MapImage full = render(start_region, source_assets(), 16);
  for (const std::uint32_t tile_px : {8u, 4u, 2u, 1u}) {
    SCOPED_TRACE("tile_px " + std::to_string(tile_px));
    const MapImage small = render(start_region, source_assets(), tile_px);
    ASSERT_EQ(small.image.width * (16 / tile_px), full.image.width);
    ASSERT_EQ(small.image.height * (16 / tile_px), full.image.height);
    const std::uint32_t block = 16 / tile_px, n = block * block;
    for (std::uint32_t y = 0; y < small.image.height; ++y) {
      for (std::uint32_t x = 0; x < small.image.width; ++x) {
        for (std::uint32_t c = 0; c < 4; ++c) {
          std::uint32_t sum = 0;
          for (std::uint32_t by = 0; by < block; ++by) {
            for (std::uint32_t bx = 0; bx < block; ++bx) {
              sum += full.image.rgba[((std::size_t{y} * block + by) * full.image.width + x * block + bx) * 4 + c];
            }
          }
          ASSERT_EQ(small.image.rgba[(std::size_t{y} * small.image.width + x) * 4 + c], (sum + n / 2) / n)
              << "pixel " << x << "," << y << " channel " << c;
        }
      }
    }
  }
}

TEST(RenderMap, UserBuildFileReplacesItsChunk) {
  const std::vector<WorldTile> eligible = user_build_origins({start_chunk(-8, -5), 16, 10});
  ASSERT_FALSE(eligible.empty());
  const WorldTile target = eligible.front();
  const MapRegion region{{target.x - 16, target.y - 16}, 3, 3};  // target in the middle
  ScratchAssets assets;
  const MapImage before = render(region, assets.path(), 16);

  const std::vector<std::string> rows = staircase();
  assets.put(target, user_build_file(rows));
  const MapImage after = render(region, assets.path(), 16);
  EXPECT_TRUE(after.complaints.empty());
  const engine::Image drawn = chunk_of(after, region, 16, 1, 1);
  for (std::uint32_t ty = 0; ty < 16; ++ty) {
    for (std::uint32_t tx = 0; tx < 16; ++tx) {
      const Mineral m = rows[15 - ty][tx] == '#' ? minerals::bwall : minerals::empty;
      ASSERT_LE(max_difference(crop(drawn, tx * 16, (15 - ty) * 16, 16, 16), reference_tile(source_atlas(), m, target)),
                1)
          << "tile " << tx << "," << ty;
    }
  }
  EXPECT_GT(max_difference(drawn, chunk_of(before, region, 16, 1, 1)), 0);
  for (std::uint32_t j = 0; j < 3; ++j) {
    for (std::uint32_t i = 0; i < 3; ++i) {
      if (i == 1 && j == 1) continue;
      EXPECT_EQ(max_difference(chunk_of(after, region, 16, i, j), chunk_of(before, region, 16, i, j)), 0)
          << i << "," << j;
    }
  }
}

// A file that is there but cannot be placed leaves the generated chunk and
// says why, in the viewer's words; so does anything else in the file's place.
TEST(RenderMap, BadUserBuildFileLeavesTheChunkAsGenerated) {
  const std::vector<WorldTile> eligible = user_build_origins({start_chunk(-8, -5), 16, 10});
  ASSERT_FALSE(eligible.empty());
  const WorldTile target = eligible.front();
  const std::string path = user_build_path(target);
  const std::filesystem::path column = std::filesystem::path(path).parent_path();
  const MapRegion region{target, 1, 1};
  std::vector<std::string> short_rows = staircase();
  short_rows.pop_back();  // 15 rows of 16: 240 tiles
  enum class Put { File, FolderAsFile, FileAsColumn };
  const struct {
    const char* name;
    Put put;
    std::string content;
    std::string complaint;  // empty: none
  } cases[] = {
      {"too few tiles", Put::File, user_build_file(short_rows), path + ": expected 256 tile characters, found 240"},
      {"another record", Put::File, "Picture(tiles: \"\")",
       path + ":1:1: expected `UserBuildData` or `(`, found `Picture`"},
      {"no tiles field", Put::File, "UserBuildData(\n  name: \"x\",\n)\n",
       path + ":3:1: expected field `tiles`, found `)`"},
      {"a folder in the file's place", Put::FolderAsFile, "", path + ": not a regular file"},
      // No folder for the column, as for a missing file: nothing to say.
      {"a file in the column folder's place", Put::FileAsColumn, "#", ""},
  };
  const MapImage plain = render(region, source_assets(), 16);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchAssets assets;
    switch (c.put) {
      case Put::File: assets.put(target, c.content); break;
      case Put::FolderAsFile: std::filesystem::create_directories(assets.path() / path); break;
      case Put::FileAsColumn: write_file(assets.path() / column, c.content); break;
    }
    const MapImage map = render(region, assets.path(), 16);
    const std::vector<std::string> expected =
        c.complaint.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.complaint};
    EXPECT_EQ(map.complaints, expected);
    EXPECT_EQ(max_difference(map.image, plain.image), 0);
  }
}

TEST(RenderMap, ThreadCountDoesNotChangeTheResult) {
  const MapRegion region{start_chunk(-8, -5), 5, 10};
  ScratchAssets assets;
  // A bad file in every chunk that asks for one: the complaints come bottom
  // row first, left to right, whoever drew the chunk.
  std::vector<std::string> expected;
  for (const WorldTile origin : user_build_origins(region)) {
    assets.put(origin, "(");
    expected.push_back(user_build_path(origin) + ":1:2: expected a field name or `)`, found end of input");
  }
  ASSERT_GE(expected.size(), 2u);
  const MapImage one = render(region, assets.path(), 4, 1);
  EXPECT_EQ(one.complaints, expected);
  for (const unsigned threads : {2u, 3u, 7u, 0u}) {
    SCOPED_TRACE(threads);
    const MapImage many = render(region, assets.path(), 4, threads);
    EXPECT_EQ(many.image.rgba, one.image.rgba);
    EXPECT_EQ(many.complaints, one.complaints);
  }
}

TEST(RenderMap, ReportsProgressUpToTheWholeRegion) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
  MapRenderOptions options;
  options.tile_px = 1;
  options.progress = [&](std::uint64_t done, std::uint64_t total) { calls.emplace_back(done, total); };
  render_map({start_chunk(0, 0), 8, 8}, source_assets(), source_atlas(), options);
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back(), (std::pair<std::uint64_t, std::uint64_t>{64, 64}));
  for (std::size_t k = 1; k < calls.size(); ++k) EXPECT_LE(calls[k - 1].first, calls[k].first);
}

// The texture indices of the generated chunk at origin, in the order of
// quorven_test::chunk_textures.
std::vector<std::uint32_t> generated_textures(WorldTile origin) {
  const GeneratedChunk generated = generate_chunk(origin.x, origin.y);
  std::vector<std::uint32_t> out;
  for (std::uint32_t y = 0; y < 16; ++y) {
    for (std::uint32_t x = 0; x < 16; ++x) out.push_back(atlas_index(generated.source->at_rel(x, y)));
  }
  return out;
}

// Starts the headless viewer with its camera at (x, y), runs it until build
// placement has settled and holds every chunk it shows against the tiles the
// exporter draws for that origin, and the exporter's complaints against the
// viewer's.
struct Compared {
  std::size_t chunks = 0;
  std::size_t replaced = 0;
};
Compared compare_settled_viewer_with_export(quorven_test::Viewer& v, float x = 0.0f, float y = 0.0f) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  v.runner.startup();
  v.camera().translation.x = x;
  v.camera().translation.y = y;
  v.runner.frame(quorven_test::frame_time);
  v.runner.frame(quorven_test::frame_time);
  v.app.assets().wait_idle();
  v.runner.frame(quorven_test::frame_time);
  testing::internal::GetCapturedStdout();
  const std::string viewer_err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(v.user_builds().entries.empty()) << "placement has not settled";

  Compared out;
  for (const ChunkComponent& c : v.chunks()) {
    SCOPED_TRACE(hex8(c.origin.x) + "," + hex8(c.origin.y));
    const SettledChunk settled = settle_chunk(c.origin, v.assets.path());
    std::vector<std::uint32_t> expected;
    for (const Mineral m : settled.tiles) expected.push_back(atlas_index(m));
    EXPECT_EQ(quorven_test::chunk_textures(v.world(), v.chunk_entity(c.pos)), expected);
    if (!settled.complaint.empty()) {
      EXPECT_NE(viewer_err.find(settled.complaint + "\n"), std::string::npos) << settled.complaint;
    }
    ++out.chunks;
    out.replaced += c.kind == ChunkKind::Settled ? 1 : 0;
  }
  return out;
}

// The viewer itself, run headless with the committed user builds and two
// broken files: once placement has settled, every chunk it shows has the
// tiles the exporter draws, and the exporter's complaints are the viewer's.
TEST(RenderMap, MatchesTheViewerOnceBuildPlacementHasSettled) {
  quorven_test::Viewer v;
  std::filesystem::copy(source_assets() / "builds", v.assets.path() / "builds",
                        std::filesystem::copy_options::recursive);
  std::vector<WorldTile> broken;
  for (const WorldTile origin : user_build_origins({start_chunk(-8, -5), 16, 10})) {
    if (!std::filesystem::exists(v.assets.path() / user_build_path(origin))) broken.push_back(origin);
  }
  ASSERT_GE(broken.size(), 2u);
  broken.resize(2);
  write_file(v.assets.path() / user_build_path(broken[0]), "UserBuildData(tiles: \"# #\")");
  write_file(v.assets.path() / user_build_path(broken[1]), "UserBuildData(tiles: 3)");

  const Compared compared = compare_settled_viewer_with_export(v);
  EXPECT_EQ(compared.chunks, 160u);
  EXPECT_GT(compared.replaced, 0u);
  for (const WorldTile origin : broken) {
    EXPECT_FALSE(settle_chunk(origin, v.assets.path()).complaint.empty());
  }
}

// Below the start, where `quorven-map builds` lists a rolled build on a point
// of interest and one in an open chunk, with a committed drawing copied to a
// point of interest beside them.
TEST(RenderMap, MatchesTheViewerWhereBuildsOfBothKindsAndAUserBuildStand) {
  const WorldTile poi_build = start_chunk(4, -24);    // 40000040,80cffe80
  const WorldTile open_build = start_chunk(-9, -19);  // 3fffff70,80cffed0
  const WorldTile drawn = start_chunk(-7, -19);       // 3fffff90,80cffed0
  ASSERT_EQ(placement_for(generate_chunk(poi_build.x, poi_build.y).kind, poi_build), Placement::Build);
  ASSERT_EQ(generate_chunk(poi_build.x, poi_build.y).kind, ChunkKind::Poi);
  ASSERT_EQ(placement_for(generate_chunk(open_build.x, open_build.y).kind, open_build), Placement::Build);
  ASSERT_EQ(generate_chunk(open_build.x, open_build.y).kind, ChunkKind::Open);
  ASSERT_EQ(placement_for(generate_chunk(drawn.x, drawn.y).kind, drawn), Placement::UserBuild);

  quorven_test::Viewer v;
  const std::filesystem::path copy = v.assets.path() / user_build_path(drawn);
  std::filesystem::create_directories(copy.parent_path());
  std::filesystem::copy_file(source_assets() / user_build_path(start_chunk(1, 0)), copy);
  // Camera chunk (-2, -21): the window holds chunks -10 .. 5 across and
  // -26 .. -17 up.
  const Compared compared = compare_settled_viewer_with_export(v, -600.0f, -5400.0f);
  EXPECT_EQ(compared.chunks, 160u);
  for (const WorldTile origin : {poi_build, open_build, drawn}) {
    SCOPED_TRACE(hex8(origin.x) + "," + hex8(origin.y));
    const ChunkPos pos{static_cast<std::int32_t>(origin.x - 0x40000000u) / 16,
                       static_cast<std::int32_t>(origin.y - 0x80d00000u) / 16};
    const engine::Entity chunk = v.chunk_entity(pos);
    ASSERT_FALSE(chunk.is_null());
    EXPECT_NE(quorven_test::chunk_textures(v.world(), chunk), generated_textures(origin)) << "replaced in the viewer";
  }
}

TEST(RegionProblem, RegionMustStayInTheWorldAndFitAPng) {
  const struct {
    MapRegion region;
    std::uint32_t tile_px;
    const char* problem;  // a piece of the message, or null when the region is fine
  } cases[] = {
      {{{0, 0}, 1, 1}, 16, nullptr},
      {{{0, 0}, 0, 1}, 16, "at least 1 x 1"},
      {{{0, 0}, 1, 0}, 16, "at least 1 x 1"},
      // The last chunk origin of the world is 4294967280 + 15 = the last tile.
      {{{4294967280u, 4294967295u}, 1, 1}, 16, nullptr},
      {{{4294967280u, 0}, 2, 1}, 16, "leaves the world"},
      {{{0, 4294967264u}, 1, 3}, 16, "leaves the world"},
      {{{4294967295u, 0}, 268435456u, 1}, 1, "leaves the world"},
      // Any size a PNG holds: sides up to 2^31 - 1 pixels, far beyond a
      // gigapixel. 8388607 chunks of 256 pixels are 2147483392 pixels.
      {{{0, 0}, 124, 124}, 16, nullptr},
      {{{0, 0}, 8388607, 8388607}, 16, nullptr},
      {{{0, 0}, 8388608, 1}, 16, "at most 2147483647"},
      {{{0, 0}, 1, 8388608}, 16, "at most 2147483647"},
      {{{0, 0}, 134217727, 134217727}, 1, nullptr},
      {{{0, 0}, 268435456, 1}, 1, "at most 2147483647"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.region.origin.x) + "," + std::to_string(c.region.origin.y) + " " +
                 std::to_string(c.region.width) + "x" + std::to_string(c.region.height) + " @" +
                 std::to_string(c.tile_px));
    const auto problem = region_problem(c.region, c.tile_px);
    if (!c.problem) {
      EXPECT_FALSE(problem) << problem->message;
    } else {
      ASSERT_TRUE(problem);
      EXPECT_NE(problem->message.find(c.problem), std::string::npos) << problem->message;
    }
  }
}

}  // namespace
