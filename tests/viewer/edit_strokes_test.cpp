// Strokes, fills, rectangles and undo over chunks keyed by world origin,
// against a made-up world: every chunk starts open, and the chunks of the
// columns listed as refused take no drawing.
#include "viewer/edit_strokes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

namespace {

constexpr std::int64_t x0 = 0x40000000;
constexpr std::int64_t y0 = 0x80d00000;

struct FakeWorld {
  std::set<std::int64_t> refused_columns;  // chunk origins x
  std::vector<std::pair<std::int64_t, std::int64_t>> walls_at_start;
  int asked = 0;
  PictureSource source() {
    return [this](WorldTile origin) -> std::optional<WallPicture> {
      ++asked;
      if (refused_columns.contains(origin.x)) return std::nullopt;
      WallPicture walls{};
      for (auto [x, y] : walls_at_start)
        if (x - origin.x >= 0 && x - origin.x < 16 && y - origin.y >= 0 && y - origin.y < 16)
          walls[static_cast<std::size_t>((x - origin.x) + 16 * (y - origin.y))] = true;
      return walls;
    };
  }
};

// Every wall tile of every edited chunk, in world tiles.
std::set<std::pair<std::int64_t, std::int64_t>> walls(const EditCore& core) {
  std::set<std::pair<std::int64_t, std::int64_t>> out;
  for (const auto& [key, chunk] : core.chunks)
    for (std::size_t i = 0; i < chunk.walls.size(); ++i)
      if (chunk.walls[i]) out.insert({chunk.origin.x + static_cast<std::int64_t>(i % 16), chunk.origin.y + static_cast<std::int64_t>(i / 16)});
  return out;
}

TEST(EditStrokes, StrokeTable) {
  struct Case {
    const char* name;
    std::set<std::int64_t> refused;
    std::vector<UncheckedWorldTile> pointer;  // the pointer, frame by frame
    bool rectangle;
    std::size_t expected_walls;
    std::size_t expected_chunks;
  };
  const Case cases[] = {
      // 40 columns from x0 + 4 over three chunks, two rows up: one tile a
      // column, no gaps.
      {"a fast line across three chunks", {}, {{x0 + 4, y0 + 8}, {x0 + 43, y0 + 10}}, false, 40, 3},
      {"the same line with the middle chunk refused", {x0 + 16}, {{x0 + 4, y0 + 8}, {x0 + 43, y0 + 10}}, false, 24, 2},
      // A steep line: one tile a row.
      {"a steep line down across two chunks", {}, {{x0 + 3, y0 + 20}, {x0 + 5, y0 + 1}}, false, 20, 2},
      {"a stroke over several frames", {}, {{x0 + 1, y0 + 1}, {x0 + 1, y0 + 5}, {x0 + 20, y0 + 5}}, false, 5 + 19, 2},
      {"a rectangle across two chunks", {}, {{x0 + 10, y0 + 2}, {x0 + 30, y0 + 40}, {x0 + 19, y0 + 4}}, true, 10 * 3, 2},
      {"a rectangle with a refused chunk", {x0 + 16}, {{x0 + 10, y0 + 2}, {x0 + 19, y0 + 4}}, true, 6 * 3, 1},
      {"beyond the world's left edge", {}, {{-3, y0}, {2, y0}}, false, 3, 1},
      {"beyond the world's top", {}, {{x0, 0xffffffffLL - 1}, {x0, 0xffffffffLL + 5}}, false, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeWorld world{c.refused, {}};
    EditCore core;
    Stroke stroke;
    for (std::size_t i = 1; i < c.pointer.size(); ++i) {
      if (c.rectangle) {
        revert(core, world.source(), stroke);
        stroke.clear();
        ASSERT_TRUE(paint_rectangle(core, world.source(), c.pointer[0], c.pointer[i], true, stroke));
      } else {
        paint_line(core, world.source(), c.pointer[i - 1], c.pointer[i], true, stroke);
      }
    }
    EXPECT_EQ(walls(core).size(), c.expected_walls);
    EXPECT_EQ(stroke.size(), c.expected_walls);
    std::size_t edited = 0;
    for (const auto& [key, chunk] : core.chunks) edited += chunk.unsaved() ? 1 : 0;
    EXPECT_EQ(edited, c.expected_chunks);
    if (!c.rectangle) {
      // Continuous: every wall but the first touches another one (8-connected).
      const auto all = walls(core);
      for (const auto& [x, y] : all) {
        bool touches = all.size() == 1;
        for (const auto& [u, v] : all)
          if ((u != x || v != y) && std::abs(u - x) <= 1 && std::abs(v - y) <= 1) touches = true;
        EXPECT_TRUE(touches) << x - x0 << ", " << y - y0;
      }
    }
  }
}

TEST(EditStrokes, ALineHasOneTileAColumnAndEndsWhereThePointerDid) {
  FakeWorld world;
  EditCore core;
  Stroke stroke;
  paint_line(core, world.source(), {x0 + 4, y0 + 8}, {x0 + 43, y0 + 10}, true, stroke);
  const auto all = walls(core);
  std::set<std::int64_t> columns;
  for (const auto& [x, y] : all) columns.insert(x);
  EXPECT_EQ(columns.size(), 40u);
  EXPECT_TRUE(all.contains({x0 + 4, y0 + 8}));
  EXPECT_TRUE(all.contains({x0 + 43, y0 + 10}));
}

TEST(EditStrokes, AnOversizedRectangleIsRefusedWhole) {
  FakeWorld world;
  EditCore core;
  Stroke stroke;
  EXPECT_FALSE(paint_rectangle(core, world.source(), {x0, y0}, {x0 + 16 * max_rectangle_chunks, y0}, true, stroke));
  EXPECT_TRUE(stroke.empty());
  EXPECT_EQ(world.asked, 0);
}

TEST(EditStrokes, FloodFillStaysInItsRegionAndItsChunk) {
  // A ring of walls around (x0 + 4 .. x0 + 7, y0 + 4 .. y0 + 7): its inside is
  // 2 x 2 tiles.
  FakeWorld world;
  for (std::int64_t i = 4; i <= 7; ++i)
    for (const auto& at : {std::pair{x0 + i, y0 + 4}, std::pair{x0 + i, y0 + 7}, std::pair{x0 + 4, y0 + i},
                           std::pair{x0 + 7, y0 + i}})
      world.walls_at_start.push_back(at);
  EditCore core;
  Stroke inside;
  flood_fill(core, world.source(), {x0 + 5, y0 + 6}, true, inside);
  EXPECT_EQ(inside.size(), 4u);
  Stroke outside;
  flood_fill(core, world.source(), {x0 + 12, y0 + 1}, true, outside);
  EXPECT_EQ(outside.size(), 256u - 12u - 4u);  // the chunk less the ring and its inside
  EXPECT_EQ(core.chunks.size(), 1u);           // the neighbours are not touched
  Stroke opened;
  flood_fill(core, world.source(), {x0, y0}, false, opened);
  EXPECT_EQ(opened.size(), 256u);  // now all wall, and 4-connected
  Stroke refused;
  world.refused_columns.insert(x0 + 16);
  flood_fill(core, world.source(), {x0 + 16, y0}, true, refused);
  EXPECT_TRUE(refused.empty());
}

TEST(EditStrokes, UndoAndRedoAcrossChunks) {
  FakeWorld world;
  EditCore core;
  const PictureSource source = world.source();
  const auto stroke_at = [&](std::int64_t x) {
    Stroke s;
    paint_line(core, source, {x, y0}, {x, y0 + 3}, true, s);
    finish_stroke(core, std::move(s));
  };
  stroke_at(x0 + 1);   // chunk 0
  stroke_at(x0 + 17);  // chunk 1
  stroke_at(x0 + 33);  // chunk 2
  EXPECT_EQ(walls(core).size(), 12u);
  ASSERT_TRUE(undo(core, source));
  ASSERT_TRUE(undo(core, source));
  EXPECT_EQ(walls(core).size(), 4u);
  EXPECT_EQ(unsaved_chunks(core), 1u);
  ASSERT_TRUE(redo(core, source));
  EXPECT_TRUE(walls(core).contains({x0 + 17, y0 + 3}));
  EXPECT_EQ(unsaved_chunks(core), 2u);
  // A new stroke forgets what was undone.
  stroke_at(x0 + 50);
  EXPECT_FALSE(redo(core, source));
  // Chunks back to what they were leave the edits, and come back on redo.
  ASSERT_TRUE(undo(core, source));
  ASSERT_TRUE(undo(core, source));
  ASSERT_TRUE(undo(core, source));
  EXPECT_FALSE(undo(core, source));
  EXPECT_EQ(drop_unchanged(core).size(), 4u);
  EXPECT_TRUE(core.chunks.empty());
  ASSERT_TRUE(redo(core, source));
  EXPECT_EQ(walls(core), (std::set<std::pair<std::int64_t, std::int64_t>>{
                             {x0 + 1, y0}, {x0 + 1, y0 + 1}, {x0 + 1, y0 + 2}, {x0 + 1, y0 + 3}}));
}

TEST(EditStrokes, UndoKeepsTheLastStepsBeyondItsLimit) {
  FakeWorld world;
  EditCore core;
  const PictureSource source = world.source();
  const std::size_t strokes = undo_steps + 40;
  for (std::size_t i = 0; i < strokes; ++i) {
    Stroke s;
    paint_tile(core, source, {x0 + static_cast<std::int64_t>(i), y0}, true, s);
    finish_stroke(core, std::move(s));
  }
  std::size_t undone = 0;
  while (undo(core, source)) ++undone;
  EXPECT_EQ(undone, undo_steps);
  EXPECT_GE(undo_steps, 256u);
  EXPECT_EQ(walls(core).size(), 40u);  // the oldest strokes stay
}

}  // namespace
