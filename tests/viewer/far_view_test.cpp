#include "viewer/far_view.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "builds/placement.h"
#include "engine/image_layer.h"
#include "maps/build_index.h"
#include "maps/map_render.h"
#include "maps/map_tile.h"
#include "viewer.h"
#include "world/generate.h"

namespace {

using namespace engine;
using quorven_test::count_lines;
using quorven_test::frame_time;
using quorven_test::Viewer;

constexpr std::uint64_t world = std::uint64_t{1} << 32;
const std::filesystem::path source_assets = QUORVEN_SOURCE_ASSETS;

// The whole viewer with the committed atlas in its assets folder, so that its
// far view has something to draw with.
struct FarViewer : Viewer {
  explicit FarViewer(bool with_atlas = true) {
    if (with_atlas) std::filesystem::copy_file(source_assets / "atlas.png", assets.path() / "atlas.png");
    runner.startup();
  }

  FarView& far() { return world().resource<FarView>(); }
  ImageLayer& layer() { return world().resource<ImageLayer>(); }

  // Holds Z until the projection scale reaches `scale`.
  void zoom_out_to(float scale) {
    runner.frame(frame_time, {key_down(keys::z)});
    while (projection().scale < scale) runner.frame(frame_time);
    runner.frame(frame_time, {key_up(keys::z)});
  }

  // Frames a little apart until every visible tile is final.
  bool settle() {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!far().complete()) {
      if (std::chrono::steady_clock::now() > give_up) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      runner.frame(frame_time);
    }
    return true;
  }

  // The camera's view in camera space, for the window size the app assumes.
  struct Rect {
    float min_x, min_y, max_x, max_y;
  };
  Rect view() {
    const PrimaryWindow& w = world().resource<PrimaryWindow>();
    const float hw = 0.5f * float(w.width) * projection().scale, hh = 0.5f * float(w.height) * projection().scale;
    return {camera().translation.x - hw, camera().translation.y - hh, camera().translation.x + hw,
            camera().translation.y + hh};
  }
};

MapTileAddress address_of(std::uint64_t key) {
  return {static_cast<std::uint32_t>(key >> 56), static_cast<std::uint32_t>(key >> 28 & 0xfffffff),
          static_cast<std::uint32_t>(key & 0xfffffff)};
}

bool overlaps(const ImagePlacement& p, const FarViewer::Rect& r) {
  return p.min_x < r.max_x && p.max_x > r.min_x && p.min_y < r.max_y && p.max_y > r.min_y;
}

// Whether the placements together cover every point of the rectangle, tried
// on a grid of points.
bool covered(const std::vector<ImagePlacement>& placements, const FarViewer::Rect& r) {
  for (int i = 0; i <= 40; ++i) {
    for (int j = 0; j <= 40; ++j) {
      const float x = r.min_x + (r.max_x - r.min_x) * float(i) / 40.0f;
      const float y = r.min_y + (r.max_y - r.min_y) * float(j) / 40.0f;
      bool inside = false;
      for (const ImagePlacement& p : placements) inside |= p.min_x <= x && x <= p.max_x && p.min_y <= y && y <= p.max_y;
      if (!inside) return false;
    }
  }
  return true;
}

TEST(FarView, ZoomIsThePyramidLevelNearestOneScreenPixel) {
  const struct {
    float scale;
    std::uint32_t zoom;
  } cases[] = {{0.5f, 28},  {1.0f, 28},  {1.41f, 28},  {1.42f, 27},   {2.0f, 27},        {16.0f, 24},
               {22.6f, 24}, {22.7f, 23}, {256.0f, 20}, {4096.0f, 16}, {268435456.0f, 0}, {1e12f, 0}};
  for (const auto& c : cases) EXPECT_EQ(far_view_zoom(c.scale), c.zoom) << "scale " << c.scale;
}

// A chunk tilemap centres its tiles on the 16-pixel grid from its
// translation (256 per chunk), so chunk (cx, cy) covers camera space from
// 256 cx - 8 to 256 cx + 248. The map tile of one chunk must lie there, at
// any anchor; at z = 24 one tile spans 16 chunks from a multiple of 256 tiles.
TEST(FarView, TilesLineUpWithTheChunkTilemaps) {
  const CameraProps anchors[] = {CameraProps{}, CameraProps{0x00100000, 0x00000000},
                                 CameraProps{0xfff00000, 0xfff00000}};
  for (const CameraProps& props : anchors) {
    for (const std::int32_t cx : {-8, 0, 7, 300}) {
      for (const std::int32_t cy : {-5, 0, 4}) {
        const auto origin = chunk_origin(props.origin_x, props.origin_y, ChunkPos{cx, cy});
        if (!origin) continue;
        const MapTileAddress one{28, origin->x / 16, static_cast<std::uint32_t>((world - origin->y) / 16 - 1)};
        const ImagePlacement p = far_tile_placement(one, props);
        EXPECT_EQ(p.min_x, 256.0f * float(cx) - 8.0f);
        EXPECT_EQ(p.max_x, 256.0f * float(cx) + 248.0f);
        EXPECT_EQ(p.min_y, 256.0f * float(cy) - 8.0f);
        EXPECT_EQ(p.max_y, 256.0f * float(cy) + 248.0f);
      }
    }
    // The z = 24 tile whose bottom-left chunk is the anchor's own.
    const MapTileAddress sixteen{24, props.origin_x / 256,
                                 static_cast<std::uint32_t>((world - props.origin_y) / 256 - 1)};
    const ImagePlacement p = far_tile_placement(sixteen, props);
    EXPECT_EQ(p.min_x, -8.0f);
    EXPECT_EQ(p.max_x, 4096.0f - 8.0f);
    EXPECT_EQ(p.min_y, -8.0f);
    EXPECT_EQ(p.max_y, 4096.0f - 8.0f);
  }
}

TEST(FarView, RestsWhileTheStreamedWindowFillsTheScreen) {
  FarViewer v;
  v.runner.frame(frame_time);
  EXPECT_FALSE(v.far().stats().active);
  EXPECT_TRUE(v.layer().placements.empty());
  // 1280 pixels wide, the view reaches past the window's right edge (2040
  // pixels right of the camera) beyond scale 3.19.
  v.zoom_out_to(3.0f);
  EXPECT_FALSE(v.far().stats().active);
  EXPECT_TRUE(v.layer().placements.empty());
  v.zoom_out_to(3.3f);
  EXPECT_TRUE(v.far().stats().active);
  EXPECT_EQ(v.far().stats().zoom, 26u);
}

// Zoomed out to 16, every visible tile arrives at zoom 24, lies where the
// pyramid puts it, together the tiles cover the screen, and each picture is
// the pyramid's tile for its address.
TEST(FarView, FillsTheScreenWithTheTilesOfThePyramid) {
  FarViewer v;
  v.zoom_out_to(16.0f);
  ASSERT_TRUE(v.settle());
  const FarViewStats& stats = v.far().stats();
  EXPECT_EQ(stats.zoom, 24u);
  EXPECT_EQ(stats.shown, stats.visible);
  EXPECT_GE(stats.visible, 6u);
  const FarViewer::Rect view = v.view();

  std::vector<ImagePlacement> final_tiles;
  for (const ImagePlacement& p : v.layer().placements) {
    const MapTileAddress a = address_of(p.key);
    if (a.z != 24) continue;
    final_tiles.push_back(p);
    const ImagePlacement expected = far_tile_placement(a, v.props());
    EXPECT_EQ(p.min_x, expected.min_x);
    EXPECT_EQ(p.max_y, expected.max_y);
    EXPECT_TRUE(overlaps(p, view));
  }
  EXPECT_EQ(final_tiles.size(), stats.visible);
  EXPECT_TRUE(covered(final_tiles, view));

  auto atlas = load_atlas(source_assets);
  ASSERT_TRUE(std::holds_alternative<Image>(atlas));
  const MapTiler tiler(std::get<Image>(std::move(atlas)));
  const auto builds = BuildIndex::read(v.assets.path());
  // Headless, the layer keeps every picture handed to it.
  std::size_t checked = 0;
  for (const ImageUpload& upload : v.layer().uploads) {
    const MapTileAddress a = address_of(upload.key);
    if (a.z != 24 || checked++ >= 3) continue;
    EXPECT_EQ(upload.image.rgba, tiler.make(a, *builds).rgba) << a.z << "/" << a.x << "/" << a.y;
  }
  EXPECT_GT(checked, 0u);
}

// One frame after a zoom in from 16 to 8, no tile of zoom 25 can be there
// yet: the zoom 24 tiles stand in for all of them and still cover the screen.
TEST(FarView, CoarserTilesStandInUntilTheirOwnArrive) {
  FarViewer v;
  // Straight to scale 16: a zoom through the scales on the way would ask for
  // the finer tiles too, and a fast machine would have them made already.
  v.projection().scale = 16.0f;
  v.runner.frame(frame_time);
  ASSERT_TRUE(v.settle());
  ASSERT_EQ(v.far().stats().zoom, 24u);
  v.projection().scale = 8.0f;
  v.runner.frame(frame_time);
  const FarViewStats& stats = v.far().stats();
  EXPECT_EQ(stats.zoom, 25u);
  EXPECT_EQ(stats.shown, 0u);
  EXPECT_GT(stats.stand_ins, 0u);
  for (const ImagePlacement& p : v.layer().placements) EXPECT_EQ(address_of(p.key).z, 24u);
  EXPECT_TRUE(covered(v.layer().placements, v.view()));
  ASSERT_TRUE(v.settle());
  EXPECT_EQ(address_of(v.layer().placements.back().key).z, 25u);
}

TEST(FarView, OriginJumpDropsTilesThatLeftTheScreen) {
  FarViewer v;
  v.zoom_out_to(16.0f);
  ASSERT_TRUE(v.settle());
  std::set<std::uint64_t> before;
  for (const ImageUpload& u : v.layer().uploads) before.insert(u.key);
  ASSERT_FALSE(before.empty());

  v.runner.frame(frame_time, {key_down(keys::l), key_up(keys::l)});
  v.runner.frame(frame_time);
  const FarViewer::Rect view = v.view();
  for (const ImageUpload& u : v.layer().uploads) {
    EXPECT_FALSE(before.contains(u.key));
    EXPECT_TRUE(overlaps(far_tile_placement(address_of(u.key), v.props()), view));
  }
  EXPECT_LE(v.far().stats().cached, v.far().stats().visible);
  ASSERT_TRUE(v.settle());
}

TEST(FarView, CacheStaysWithinItsBudget) {
  FarViewer v;
  constexpr std::size_t budget = 40 * far_view::tile_bytes;
  v.world().insert_resource(FarView(v.assets.path(), 2, budget));
  v.zoom_out_to(16.0f);
  ASSERT_TRUE(v.settle());
  // Shift + D at scale 16 passes a tile of zoom 24 every eighth of a second:
  // each step moves on by one and lets the far view catch up, so the count of
  // tiles that arrive does not depend on how fast this machine makes them.
  std::size_t most = 0;
  for (int step = 0; step < 200 && v.far().stats().arrived < 80; ++step) {
    v.runner.frame(0.125f, {key_down(keys::left_shift), key_down(keys::d)});
    v.runner.frame(frame_time, {key_up(keys::d), key_up(keys::left_shift)});
    most = std::max(most, v.far().stats().bytes);
    ASSERT_LE(v.far().stats().bytes, budget);
    ASSERT_LE(v.layer().uploads.size(), 40u);
    ASSERT_TRUE(v.settle());
    most = std::max(most, v.far().stats().bytes);
    ASSERT_LE(v.far().stats().bytes, budget);
    ASSERT_LE(v.layer().uploads.size(), 40u);
  }
  EXPECT_GE(v.far().stats().arrived, 80u);
  EXPECT_EQ(most, budget);
}

// The same session with a working far view and with none (no atlas for it)
// prints the same lines and leaves the same registries and overlay. The
// asset server answers in its own time, so lines are compared as a set.
TEST(FarView, ChangesNothingTheViewerPrintsOrCounts) {
  FarViewer with, without(false);
  // Every request is answered before the camera moves on, so that which
  // chunks are still there to answer does not depend on timing.
  const auto session = [](FarViewer& v) {
    // One frame with the key held, then every request answered.
    const auto step = [&](KeyCode key) {
      v.runner.frame(frame_time, {key_down(key)});
      v.runner.frame(frame_time, {key_up(key)});
      quorven_test::expect_consistent_world(v, "far view session");
      const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (!v.user_builds().entries.empty() && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        v.runner.frame(frame_time);
      }
    };
    for (int f = 0; f < 100; ++f) step(keys::z);
    for (int f = 0; f < 40; ++f) step(keys::d);
    step(keys::j);
    for (int f = 0; f < 40; ++f) step(keys::w);
  };
  const auto lines = [](const std::string& text) {
    std::multiset<std::string> all;
    std::size_t from = 0;
    for (std::size_t end; (end = text.find('\n', from)) != std::string::npos; from = end + 1) {
      all.insert(text.substr(from, end - from));
    }
    return all;
  };
  const std::string printed_with = with.printed([&] { session(with); });
  const std::string printed_without = without.printed([&] { session(without); });
  EXPECT_TRUE(with.settle());
  EXPECT_GT(with.far().stats().arrived, 0u);
  EXPECT_EQ(without.far().stats().arrived, 0u);
  EXPECT_GT(count_lines(printed_with, "Camera props changed, despawning all chunks and removing user builds"), 1);
  EXPECT_EQ(lines(printed_with), lines(printed_without));
  EXPECT_EQ(with.overlay(), without.overlay());
  EXPECT_EQ(with.manager().chunks, without.manager().chunks);
  EXPECT_TRUE(with.user_builds().entries.empty());
  EXPECT_TRUE(without.user_builds().entries.empty());
}

// A user build drawn while the far view shows its chunk appears there once
// the threads see the changed folder, and the tile is the pyramid's.
TEST(FarView, PicksUpAChangedBuildsFolder) {
  FarViewer v;
  v.zoom_out_to(16.0f);
  ASSERT_TRUE(v.settle());
  // A chunk that asks for a user build, in a tile on screen.
  const ImagePlacement shown = v.layer().placements.back();
  const MapTileAddress tile = address_of(shown.key);
  const MapTileArea area = map_tile_area(tile);
  WorldTile target{};
  bool found = false;
  for (std::uint64_t j = 0; j < 16 && !found; ++j) {
    for (std::uint64_t i = 0; i < 16 && !found; ++i) {
      target = {static_cast<std::uint32_t>(area.left + 16 * i), static_cast<std::uint32_t>(area.bottom + 16 * j)};
      found = placement_for(generate_chunk(target.x, target.y).kind, target) == Placement::UserBuild;
    }
  }
  ASSERT_TRUE(found);
  const std::filesystem::path file = v.assets.path() / user_build_path(target);
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << "(tiles: \"" << std::string(256, '#') << "\")";

  auto atlas = load_atlas(source_assets);
  const MapTiler tiler(std::get<Image>(std::move(atlas)));
  const std::vector<std::uint8_t> expected = tiler.make(tile, *BuildIndex::read(v.assets.path())).rgba;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  const auto redrawn = [&] {
    for (const ImageUpload& u : v.layer().uploads) {
      if (u.key == shown.key) return u.image.rgba == expected;
    }
    return false;
  };
  while (!redrawn() && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    v.runner.frame(frame_time);
  }
  EXPECT_TRUE(redrawn());
}

}  // namespace

namespace {

// Of the chunk tilemaps, how many are visible and how many in all.
std::pair<std::size_t, std::size_t> visible_chunks(FarViewer& v) {
  std::size_t visible = 0, all = 0;
  Query<ChunkComponent, Visibility>(v.world()).each([&](Entity, ChunkComponent&, Visibility& vis) {
    ++all;
    visible += vis.visible ? 1 : 0;
  });
  return {visible, all};
}

// Up to scale 22.6 the tilemaps' averaged pictures are as fine as the far
// view (a tile at least a pixel); beyond it the far view averages several
// tiles a pixel, and the chunk tilemaps give way to it until zoomed back in.
TEST(FarView, ChunkTilemapsGiveWayWhereAFarViewPixelAveragesSeveralTiles) {
  FarViewer v;
  const struct {
    float scale;
    bool chunks_shown;
  } cases[] = {{3.0f, true}, {16.0f, true}, {22.0f, true}, {23.5f, false}, {64.0f, false}};
  for (const auto& c : cases) {
    v.zoom_out_to(c.scale);
    v.runner.frame(frame_time);
    const auto [visible, all] = visible_chunks(v);
    EXPECT_GT(all, 0u) << c.scale;
    EXPECT_EQ(visible, c.chunks_shown ? all : 0u) << "scale " << v.projection().scale;
  }
  v.runner.frame(frame_time, {key_down(keys::x)});
  while (v.projection().scale > 16.0f) v.runner.frame(frame_time);
  v.runner.frame(frame_time, {key_up(keys::x)});
  v.runner.frame(frame_time);
  const auto [visible, all] = visible_chunks(v);
  EXPECT_EQ(visible, all) << "zoomed back in to " << v.projection().scale;
}

}  // namespace
