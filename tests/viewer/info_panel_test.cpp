// The information panel, run headless through the whole viewer: what it says
// for the chunk under a scripted pointer.
#include "viewer/info_panel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <variant>

#include "builds/placement.h"
#include "builds/user_build_file.h"
#include "engine/headless.h"
#include "engine/ui.h"
#include "placement_support.h"
#include "viewer.h"

namespace {

using namespace engine;
using namespace placement_test;
using quorven_test::frame_time;
using quorven_test::Viewer;

// Reads the first section of the panel's text out of the world. A switched-off panel reads as an
// empty string, as does a world with no panel entity, so the tests compare with "" to tell that it
// is hidden.
std::string panel(Viewer& v) {
  std::string text;
  Query<InfoPanel, Text>(v.world()).each([&](Entity, InfoPanel&, Text& t) { text = t.sections.at(0).value; });
  return text;
}

// Splits at newlines without keeping them. A trailing newline adds no empty line and an empty text
// gives no lines, so the line counts in the tests are those of the lines shown.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Eight lowercase digits with leading zeros, so 0 gives "00000000".
std::string hex(std::uint32_t v) {
  char s[16];
  std::snprintf(s, sizeof s, "%08x", v);
  return s;
}

std::string kind_words(ChunkKind k) {
  switch (k) {
    case ChunkKind::Poi: return "point of interest";
    case ChunkKind::Open: return "open";
    case ChunkKind::Solid: return "solid";
    default: return "mixed";
  }
}

// The result points into `window`, so the vector must outlive it and stay unchanged. It is null
// when no chunk has both the kind and the placement.
const WindowChunk* first_of(const std::vector<WindowChunk>& window, ChunkKind kind, Placement placement) {
  for (const WindowChunk& w : window) {
    if (w.kind == kind && w.placement == placement) return &w;
  }
  return nullptr;
}

// Runs the viewer with the camera on tile (8, 8) of chunk `pos` until the
// placement has settled, then shows the panel with the pointer at the
// window's centre, which is where the camera is.
void settle_with_pointer_on(Viewer& v, ChunkPos pos, bool wait_for_files = true) {
  capture([&] {
    v.runner.startup();
    // Tile 8 of a chunk covers 120 to 136 from the chunk's translation, so 128 is its middle,
    // clear of any tile edge. Chunk (5, -5) puts the camera at (1408, -1152).
    v.camera().translation.x = 256.0f * static_cast<float>(pos.x) + 128.0f;
    v.camera().translation.y = 256.0f * static_cast<float>(pos.y) + 128.0f;
    v.runner.frame(frame_time);
    v.runner.frame(frame_time);
    // The answers have to be in before the next frame, which handles them. A test that wants a
    // build still loading passes false.
    if (wait_for_files) v.app.assets().wait_idle();
    v.runner.frame(frame_time);
    // The panel is off until now, so this single press leaves it on. The pointer moves in the same
    // frame, so the text already tells of the chunk under it.
    v.runner.frame(frame_time, {key_down(keys::f3), key_up(keys::f3)}, {mouse_move(640.0f, 360.0f)});
  });
}

// The two lines for tile (8, 8) of a chunk, where settle_with_pointer_on leaves the pointer.
// Origin 0x40000040 gives tile x 1073741896, or 40000048 in hex. The chunk position counts from
// the camera origin, while both tile positions are world ones.
std::vector<std::string> pointer_lines(WorldTile origin, ChunkPos pos) {
  const std::uint32_t x = origin.x + 8;
  const std::uint32_t y = origin.y + 8;
  return {
      "tile " + std::to_string(x) + ", " + std::to_string(y) + " (" + hex(x) + ", " + hex(y) + ")",
      "chunk " + std::to_string(pos.x) + ", " + std::to_string(pos.y) + " at " + hex(origin.x) + ", " + hex(origin.y)};
}

std::string file_line(WorldTile origin, const std::string& state) {
  return "builds/" + hex(origin.x) + "/" + hex(origin.y) + ".ub.ron: " + state;
}

TEST(InfoPanel, OffAtStartAndToggledByF3) {
  Viewer v;
  capture([&] {
    v.runner.startup();
    v.runner.frame(frame_time);
  });
  EXPECT_EQ(panel(v), "");
  v.runner.frame(frame_time, {key_down(keys::f3), key_up(keys::f3)}, {mouse_move(10.0f, 10.0f)});
  EXPECT_NE(panel(v), "");
  v.runner.frame(frame_time, {key_down(keys::f3), key_up(keys::f3)});
  EXPECT_EQ(panel(v), "");

  // It sits under the overlay line, on a translucent backdrop, in the
  // overlay's font at a smaller size.
  Query<InfoPanel, Text, UiNode>(v.world()).each([&](Entity, InfoPanel&, Text& t, UiNode& node) {
    // `below` refers to another entity. Finding a Text on it shows that the entity exists and is a
    // line of text the panel can hang under.
    EXPECT_FALSE(node.below.is_null());
    EXPECT_NE(v.world().get<Text>(node.below), nullptr);
    EXPECT_GT(node.backdrop.a, 0.0f);
    EXPECT_LT(node.backdrop.a, 1.0f);
    EXPECT_LT(t.sections.at(0).font_size, 40.0f);
  });
}

// `props`, `pos` and `origin` must agree: `origin` is the world tile at the chunk's bottom left,
// 16 tiles per chunk of `pos` away from the camera origin in `props`.
struct PanelCase {
  const char* name;
  CameraProps props;
  ChunkPos pos;
  WorldTile origin;
  std::string file;  // written as the chunk's user build file, unless empty
  std::vector<std::string> chunk_lines;
};

TEST(InfoPanel, SaysWhatTheChunkUnderThePointerIs) {
  const std::vector<WindowChunk> window = start_window();
  // A point of interest that the roll left asking for a user build. With no file for it, the
  // generated chunk stays.
  const WindowChunk* poi = first_of(window, ChunkKind::Poi, Placement::UserBuild);
  ASSERT_NE(poi, nullptr);
  const std::vector<WindowChunk> asking = user_build_chunks();
  ASSERT_FALSE(asking.empty());
  const WindowChunk& asks = asking.front();
  // A point of interest the roll turns into a build (see SpawnBuilds).
  const CameraProps built_props{0x3ffffff0u, 0x80cffed0u};
  // Five chunks right of and five below the camera origin: 0x3ffffff0 + 0x50 = 0x40000040 and
  // 0x80cffed0 - 0x50 = 0x80cffe80.
  const WorldTile built_origin{0x40000040u, 0x80cffe80u};

  std::vector<std::string> short_rows = staircase_picture();
  // Fifteen full rows of 16 and one of 10 make the 250 characters the message below counts.
  short_rows.back().resize(10);
  // The length 24 leaves out the terminating zero, so the reader gets the same bytes as the file
  // written for the case. Taking the words from the reader ties the test to the panel passing them
  // on, not to their wording.
  const auto reader_error = load_user_build_data(std::as_bytes(std::span<const char>("UserBuildData(tiles: 12)", 24)));
  ASSERT_TRUE(std::holds_alternative<Diagnostic>(reader_error));
  const std::string reader_words = describe(std::get<Diagnostic>(reader_error));

  const PanelCase cases[] = {
      {"point of interest without a file",
       {},
       poi->pos,
       poi->origin,
       "",
       {"point of interest, generated, settled", file_line(poi->origin, "missing")}},
      {"built structure",
       built_props,
       {5, -5},
       built_origin,
       "",
       {"point of interest, built structure by the roll, settled",
        file_line(built_origin, "not asked, a built structure stands here")}},
      {"user build placed",
       {},
       asks.pos,
       asks.origin,
       user_build_file(staircase_picture()),
       {kind_words(asks.kind) + ", user build, settled", file_line(asks.origin, "loaded")}},
      {"user build that does not parse",
       {},
       asks.pos,
       asks.origin,
       "UserBuildData(tiles: 12)",
       {kind_words(asks.kind) + ", generated, settled", file_line(asks.origin, "failed: " + reader_words)}},
      {"user build of 250 tiles",
       {},
       asks.pos,
       asks.origin,
       user_build_file(short_rows),
       {kind_words(asks.kind) + ", generated, settled",
        file_line(asks.origin, "failed: expected 256 tile characters, found 250")}},
  };
  for (const PanelCase& c : cases) {
    SCOPED_TRACE(c.name);
    Viewer v;
    // The origin and the file must be in place before settle_with_pointer_on starts the viewer, so
    // that the first chunks are placed from this origin and the first request finds the file.
    v.world().insert_resource(c.props);
    if (!c.file.empty()) write_file(v.assets.path() / user_build_path(c.origin), c.file);
    settle_with_pointer_on(v, c.pos);
    std::vector<std::string> expected = pointer_lines(c.origin, c.pos);
    expected.insert(expected.end(), c.chunk_lines.begin(), c.chunk_lines.end());
    expected.push_back("camera origin " + hex(c.props.origin_x) + ", " + hex(c.props.origin_y) + ", zoom 1.00");
    std::vector<std::string> lines = lines_of(panel(v));
    // Two pointer lines, two chunk lines, the camera origin and the frame rate make six. The last
    // depends on the frames measured so far, so it is counted but not compared.
    ASSERT_EQ(lines.size(), expected.size() + 1) << panel(v);
    lines.pop_back();  // the frame rate
    EXPECT_EQ(lines, expected);
  }
}

TEST(InfoPanel, WaitingOutsideTheWorldAndOutsideTheWindow) {
  {
    SCOPED_TRACE("a user build still loading");
    const std::vector<WindowChunk> asking = user_build_chunks();
    const WindowChunk& asks = asking.front();
    Viewer v;
    // Taken before startup, so that no build is read ahead of it. Declared after the viewer, it is
    // released before the viewer is destroyed.
    ReaderHold hold(v.app.assets());
    settle_with_pointer_on(v, asks.pos, false);
    const std::vector<std::string> lines = lines_of(panel(v));
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[2], kind_words(asks.kind) + ", generated, waiting for its user build");
    EXPECT_EQ(lines[3], file_line(asks.origin, "loading"));
  }
  {
    SCOPED_TRACE("a chunk left of world tile 0");
    Viewer v;
    // With the origin at x = 0, chunk -1 starts at tile -16, so the pointer is on tile -8.
    v.world().insert_resource(CameraProps{0, 0x80d00000u});
    settle_with_pointer_on(v, {-1, 0});
    const std::vector<std::string> lines = lines_of(panel(v));
    // Outside the world there is no placement and no file to tell of, so those two lines are left
    // out.
    ASSERT_EQ(lines.size(), 4u) << panel(v);
    EXPECT_EQ(lines[0], "tile -8, " + std::to_string(0x80d00000u + 8) + ": outside the world");
    EXPECT_EQ(lines[1], "chunk -1, 0: outside the world");
    EXPECT_EQ(lines[2], "camera origin 00000000, 80d00000, zoom 1.00");
  }
  {
    SCOPED_TRACE("the pointer outside the window");
    Viewer v;
    settle_with_pointer_on(v, {0, 0});
    v.runner.frame(frame_time, {}, {mouse_leave()});
    const std::vector<std::string> lines = lines_of(panel(v));
    ASSERT_EQ(lines.size(), 3u) << panel(v);
    EXPECT_EQ(lines[0], "pointer outside the window");
  }
}

TEST(InfoPanel, TileUnderAZoomedPointerAndTheFrameRate) {
  Viewer v;
  capture([&] {
    v.runner.startup();
    v.runner.frame(frame_time);
  });
  // At scale 2 the pixel 100 right of and 50 above the centre shows camera
  // point (200, 100): tile (13, 6) of chunk (0, 0), as tile j covers 16 j - 8
  // to 16 j + 8.
  v.projection().scale = 2.0f;
  v.runner.frame(frame_time, {key_down(keys::f3)}, {mouse_move(740.0f, 310.0f)});
  std::vector<std::string> lines = lines_of(panel(v));
  ASSERT_EQ(lines.size(), 6u) << panel(v);
  // Camera x 200 is exactly where tile 13 begins (16 * 13 - 8), so a tile owns its lower edge.
  EXPECT_EQ(lines[0], "tile 1073741837, 2161115142 (4000000d, 80d00006)");
  EXPECT_EQ(lines[1], "chunk 0, 0 at 40000000, 80d00000");
  EXPECT_EQ(lines[4], "camera origin 40000000, 80d00000, zoom 2.00");
  EXPECT_EQ(lines[5], "measuring the frame rate");

  // Measured over half a second, then left alone until the next half: the
  // window rasterises the text only when it changes.
  for (int i = 0; i < 40; ++i) v.runner.frame(frame_time);
  EXPECT_EQ(lines_of(panel(v))[5], "60.0 fps, 16.7 ms a frame");
  const std::string settled = panel(v);
  for (int i = 0; i < 120; ++i) {
    v.runner.frame(frame_time);
    ASSERT_EQ(panel(v), settled) << "frame " << i;
  }
  // The first half second may still hold some fast frames; 1.2 seconds leave room for one made of
  // slow frames alone.
  for (int i = 0; i < 12; ++i) v.runner.frame(0.1f);
  EXPECT_EQ(lines_of(panel(v))[5], "10.0 fps, 100.0 ms a frame");
}

}  // namespace
