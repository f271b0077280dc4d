// Edit mode through the whole viewer, headless: painting with the mouse onto
// chunks on screen, saving, undoing, the Ctrl keys, Escape, save failures.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "builds/placement.h"
#include "builds/user_build_file.h"
#include "builds/user_build_text.h"
#include "engine/headless.h"
#include "engine/ui.h"
#include "viewer.h"
#include "viewer/builds_watch.h"
#include "viewer/debug_overlay.h"
#include "viewer/edit_mode.h"
#include "world/generate.h"
#include "world/mineral.h"

namespace {

using namespace engine;
using quorven_test::frame_time;
using quorven_test::Viewer;

const std::uint32_t wall_picture = mineral_info(minerals::bwall).atlas_index;

WorldTile origin_of(ChunkPos pos) {
  return WorldTile{0x40000000u + 16u * static_cast<std::uint32_t>(pos.x),
                   0x80d00000u + 16u * static_cast<std::uint32_t>(pos.y)};
}

bool asks(ChunkPos pos) {
  const WorldTile o = origin_of(pos);
  return placement_for(generate_chunk(o.x, o.y).kind, o) == Placement::UserBuild;
}

// The row the strokes below paint: open in the generated chunk, so that a
// wall there changes it.
constexpr int open_row = 12;
bool row_open(ChunkPos pos) {
  const WorldTile o = origin_of(pos);
  const WallPicture walls = walls_of(*generate_chunk(o.x, o.y).source);
  for (int i = 0; i < 16; ++i)
    if (walls[static_cast<std::size_t>(i + 16 * open_row)]) return false;
  return true;
}

// Two side by side chunks around the start that take a drawing; the tests
// centre the camera on the pair.
ChunkPos left_of_pair() {
  for (std::int32_t y = -4; y <= 3; ++y)
    for (std::int32_t x = -7; x <= 6; ++x)
      if (asks({x, y}) && asks({x + 1, y}) && row_open({x, y}) && row_open({x + 1, y})) return {x, y};
  ADD_FAILURE() << "no two chunks side by side take a drawing";
  return {};
}

// The camera stands at the right edge of the pair's left chunk.
float camera_x() { return 256.0f * static_cast<float>(left_of_pair().x) + 248.0f; }
float camera_y() { return 256.0f * static_cast<float>(left_of_pair().y) + 120.0f; }

// The window pixel at the centre of tile (i, j) of a chunk at scale 1:
// camera x = pixel x - 640 + camera, camera y = 360 - pixel y + camera.
float pixel_x(ChunkPos c, int i) {
  return 640.0f + 256.0f * static_cast<float>(c.x) + 16.0f * static_cast<float>(i) - camera_x();
}
float pixel_y(ChunkPos c, int j) {
  return 360.0f - 256.0f * static_cast<float>(c.y) - 16.0f * static_cast<float>(j) + camera_y();
}

std::string second_line(Viewer& v) {
  std::string line;
  Query<DebugComponent, Text>(v.world()).each([&](Entity, DebugComponent&, Text& t) {
    if (t.sections.size() > 1) line = t.sections[1].value;
  });
  return line;
}

std::size_t unsaved(Viewer& v) { return unsaved_chunks(v.world().resource<EditState>().core); }

struct EditViewer : Viewer {
  EditViewer() {
    testing::internal::CaptureStdout();
    runner.startup();
    runner.frame(frame_time);
    camera().translation.x = camera_x();
    camera().translation.y = camera_y();
    settle();
    testing::internal::GetCapturedStdout();
  }
  // Frames until every user build asked for has been placed or refused.
  void settle() {
    runner.frame(frame_time);
    runner.frame(frame_time);
    app.assets().wait_idle();
    runner.frame(frame_time);
  }
  void key(KeyCode k) {
    runner.frame(frame_time, {key_down(k)});
    runner.frame(frame_time, {key_up(k)});
  }
  void ctrl(KeyCode k, bool shift = false) {
    if (shift) runner.frame(frame_time, {key_down(keys::left_shift)});
    runner.frame(frame_time, {key_down(keys::left_ctrl), key_down(k)});
    runner.frame(frame_time, {key_up(k), key_up(keys::left_ctrl)});
    if (shift) runner.frame(frame_time, {key_up(keys::left_shift)});
  }
  // A drag in steps of `steps` frames.
  void drag(float x0, float y0, float x1, float y1, MouseButton b = MouseButton::left, int steps = 2) {
    runner.frame(frame_time, {}, {mouse_move(x0, y0), mouse_down(b)});
    for (int s = 1; s <= steps; ++s) {
      const float f = static_cast<float>(s) / static_cast<float>(steps);
      runner.frame(frame_time, {}, {mouse_move(x0 + (x1 - x0) * f, y0 + (y1 - y0) * f)});
    }
    runner.frame(frame_time, {}, {mouse_up(b)});
    runner.frame(frame_time);  // the pictures are spawned
  }
  std::uint32_t texture(ChunkPos c, int i, int j) {
    return quorven_test::chunk_textures(world(), chunk_entity(c)).at(static_cast<std::size_t>(i + 16 * j));
  }
  std::filesystem::path file(ChunkPos c) { return assets.path() / user_build_path(origin_of(c)); }
};

std::string contents(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

WallPicture generated_walls(ChunkPos c) {
  const WorldTile o = origin_of(c);
  return walls_of(*generate_chunk(o.x, o.y).source);
}

TEST(EditMode, AStrokeAcrossTwoChunksShowsSavesAndUndoes) {
  EditViewer v;
  const ChunkPos a = left_of_pair();
  const ChunkPos b{a.x + 1, a.y};
  v.key(keys::e);
  EXPECT_TRUE(v.world().resource<GridLines>().visible);
  EXPECT_EQ(second_line(v), "\nediting, nothing unsaved");

  // From tile (8, 12) of a to tile (8, 12) of b: 17 tiles along row 12.
  const Transform before = v.camera();
  v.drag(pixel_x(a, 8), pixel_y(a, open_row), pixel_x(b, 8), pixel_y(b, open_row));
  EXPECT_EQ(v.camera(), before) << "the left button paints in edit mode, it does not pan";
  for (int i = 8; i < 16; ++i) EXPECT_EQ(v.texture(a, i, open_row), wall_picture) << i;
  for (int i = 0; i <= 8; ++i) EXPECT_EQ(v.texture(b, i, open_row), wall_picture) << i;
  EXPECT_EQ(unsaved(v), 2u);
  EXPECT_EQ(second_line(v), "\nediting, 2 chunks with unsaved edits");

  // The watcher's notice of the save comes too: it finds the files as the
  // save left them and reads nothing again.
  const std::string printed = v.printed([&] {
    v.ctrl(keys::s);
    for (int round = 0; round < 3; ++round) {
      v.settle();
      std::this_thread::sleep_for(2 * builds_quiet_time);
    }
    v.settle();
  });
  EXPECT_EQ(v.camera(), before) << "Ctrl+S does not pan";
  EXPECT_EQ(unsaved(v), 0u);
  EXPECT_EQ(v.overlay(), std::to_string(v.manager().chunks.size()) + " chunks, 0 pending ubs");
  for (const ChunkPos c : {a, b}) {
    const UserBuildFile saved = read_user_build_file(v.assets.path(), origin_of(c));
    ASSERT_NE(saved.build, nullptr) << describe(saved.error);
    WallPicture expected = generated_walls(c);
    for (int i = c.x == a.x ? 8 : 0; i <= (c.x == a.x ? 15 : 8); ++i) expected[static_cast<std::size_t>(i + 16 * open_row)] = true;
    EXPECT_EQ(walls_of(*saved.build), expected);
    const std::string xy = hex8(origin_of(c).x) + "," + hex8(origin_of(c).y);
    EXPECT_EQ(quorven_test::count_lines(printed, "user asset at " + xy + "?"), 1) << printed;
    EXPECT_EQ(quorven_test::count_lines(printed, "Found an asset for " + xy + ","), 1) << printed;
    EXPECT_EQ(v.texture(c, 8, open_row), wall_picture);
  }
  EXPECT_EQ(contents(v.file(a)).rfind("// Drawn in the viewer", 0), 0u);

  // Undo, and saving again, gives the old picture back, in the same file;
  // both work out of edit mode too.
  const std::string new_file = contents(v.file(a));
  v.key(keys::e);
  EXPECT_FALSE(v.world().resource<GridLines>().visible);
  v.ctrl(keys::z);
  v.runner.frame(frame_time);
  EXPECT_EQ(v.projection().scale, 1.0f) << "Ctrl+Z does not zoom";
  EXPECT_EQ(unsaved(v), 2u);
  v.ctrl(keys::s);
  for (const ChunkPos c : {a, b}) {
    const UserBuildFile saved = read_user_build_file(v.assets.path(), origin_of(c));
    ASSERT_NE(saved.build, nullptr);
    EXPECT_EQ(walls_of(*saved.build), generated_walls(c));
  }
  const std::string old_file = contents(v.file(a));
  EXPECT_EQ(old_file.substr(0, old_file.find('"')), new_file.substr(0, new_file.find('"')));
  // Redo (Ctrl+Shift+Z and Ctrl+Y) brings the stroke back.
  v.ctrl(keys::z, true);
  EXPECT_EQ(unsaved(v), 2u);
  // A chord typed within one frame counts too.
  v.runner.frame(frame_time, {key_down(keys::left_ctrl), key_down(keys::z), key_up(keys::z), key_up(keys::left_ctrl)});
  EXPECT_EQ(unsaved(v), 0u);
  // And one whose Ctrl went down a frame before and up with the key.
  v.runner.frame(frame_time, {key_down(keys::left_ctrl)});
  v.runner.frame(frame_time, {key_down(keys::y), key_up(keys::y), key_up(keys::left_ctrl)});
  EXPECT_EQ(unsaved(v), 2u);
  // A key pressed after Ctrl went up is no command: Z zooms.
  v.runner.frame(frame_time, {key_down(keys::left_ctrl), key_up(keys::left_ctrl), key_down(keys::z)});
  v.runner.frame(frame_time, {key_up(keys::z)});
  EXPECT_EQ(unsaved(v), 2u);
  EXPECT_GT(v.projection().scale, 1.0f);
}

// Another program that writes the file just after a save, before the
// watcher has told of the save, is not taken for the save: its picture shows.
TEST(EditMode, AFileWrittenRightAfterASaveIsReadAgain) {
  EditViewer v;
  const ChunkPos a = left_of_pair();
  v.key(keys::e);
  v.drag(pixel_x(a, 8), pixel_y(a, open_row), pixel_x(a, 15), pixel_y(a, open_row));
  WallPicture all_wall;
  all_wall.fill(true);
  const std::string printed = v.printed([&] {
    v.ctrl(keys::s);
    ASSERT_EQ(unsaved(v), 0u);
    std::ofstream(v.file(a), std::ios::binary) << new_user_build_text(all_wall, origin_of(a));
    for (int round = 0; round < 4 && v.texture(a, 0, open_row) != wall_picture; ++round) {
      std::this_thread::sleep_for(2 * builds_quiet_time);
      v.settle();
    }
  });
  EXPECT_EQ(v.texture(a, 0, open_row), wall_picture);
  // Asked for once for the save and once for the other program's file (what
  // the first answer found depends on how far the other program had got),
  // and the last answer found it.
  const std::string xy = hex8(origin_of(a).x) + "," + hex8(origin_of(a).y);
  EXPECT_EQ(quorven_test::count_lines(printed, "user asset at " + xy + "?"), 2) << printed;
  EXPECT_TRUE(printed.ends_with("Found an asset for " + xy + ",\n")) << printed;
}

TEST(EditMode, RefusedChunksAreDimmedAndTakeNoPaint) {
  EditViewer v;
  ChunkPos refused{99, 99};
  const ChunkPos pair = left_of_pair();
  for (std::int32_t y = pair.y - 1; y <= pair.y + 1 && refused.x == 99; ++y)
    for (std::int32_t x = pair.x - 1; x <= pair.x + 2; ++x)
      if (!asks({x, y})) refused = {x, y};
  ASSERT_NE(refused.x, 99) << "no chunk on screen refuses a drawing";
  v.key(keys::e);
  const std::vector<WorldBox>& boxes = v.world().resource<WorldBoxes>().boxes;
  EXPECT_EQ(boxes.size(), v.manager().chunks.size());
  std::size_t dimmed = 0;
  for (const WorldBox& box : boxes) {
    const bool is_refused = box.min.x == 256.0f * static_cast<float>(refused.x) - 8.0f &&
                            box.min.y == 256.0f * static_cast<float>(refused.y) - 8.0f;
    if (is_refused) {
      EXPECT_EQ(box.fill, refused_fill);
      EXPECT_EQ(box.edge.a, 0.0f);
    }
    dimmed += box.fill == refused_fill ? 1 : 0;
  }
  EXPECT_GT(dimmed, 0u);
  const std::vector<std::uint32_t> shown = quorven_test::chunk_textures(v.world(), v.chunk_entity(refused));
  v.drag(pixel_x(refused, 1), pixel_y(refused, 1), pixel_x(refused, 14), pixel_y(refused, 14));
  EXPECT_EQ(quorven_test::chunk_textures(v.world(), v.chunk_entity(refused)), shown);
  EXPECT_EQ(unsaved(v), 0u);
  EXPECT_TRUE(v.world().resource<EditState>().core.undo.empty());
}

TEST(EditMode, FillRectangleAndEditsSurvivePanningAndJumps) {
  EditViewer v;
  const ChunkPos a = left_of_pair();
  v.key(keys::e);
  // Shift + drag: walls in a rectangle of 4 x 3 tiles, rows 11 to 13.
  v.runner.frame(frame_time, {key_down(keys::left_shift)});
  v.drag(pixel_x(a, 2), pixel_y(a, open_row - 1), pixel_x(a, 5), pixel_y(a, open_row + 1), MouseButton::left, 3);
  v.runner.frame(frame_time, {key_up(keys::left_shift)});
  for (int j = open_row - 1; j <= open_row + 1; ++j)
    for (int i = 2; i <= 5; ++i) EXPECT_EQ(v.texture(a, i, j), wall_picture) << i << ", " << j;
  EXPECT_EQ(v.texture(a, 8, open_row), mineral_info(minerals::empty).atlas_index);
  EXPECT_EQ(unsaved(v), 1u);
  // F fills the open region under the pointer with wall, Shift+F opens the
  // wall region under it: now the row and the rectangle, which it touches.
  v.runner.frame(frame_time, {key_down(keys::f)}, {mouse_move(pixel_x(a, 8), pixel_y(a, open_row))});
  v.runner.frame(frame_time, {key_up(keys::f)});
  v.runner.frame(frame_time);
  EXPECT_EQ(v.texture(a, 8, open_row), wall_picture);
  EXPECT_EQ(v.texture(a, 15, open_row), wall_picture);
  v.runner.frame(frame_time, {key_down(keys::left_shift), key_down(keys::f)});
  v.runner.frame(frame_time, {key_up(keys::f), key_up(keys::left_shift)});
  v.runner.frame(frame_time);
  for (const int i : {2, 3, 5, 8, 15}) EXPECT_EQ(v.texture(a, i, open_row), mineral_info(minerals::empty).atlas_index) << i;
  EXPECT_EQ(v.world().resource<EditState>().core.undo.size(), 3u);
  const auto edited = quorven_test::chunk_textures(v.world(), v.chunk_entity(a));
  const std::size_t unsaved_before = unsaved(v);

  // An origin jump up and back: the chunk is generated anew and shows the edits.
  v.printed([&] {
    v.key(keys::i);
    v.settle();
    v.key(keys::k);
    v.settle();
  });
  EXPECT_EQ(v.props().origin_y, 0x80d00000u);
  EXPECT_EQ(quorven_test::chunk_textures(v.world(), v.chunk_entity(a)), edited);
  EXPECT_EQ(unsaved(v), unsaved_before);
  // Panning far away (the chunk leaves the streamed window) and back.
  const float home = v.camera().translation.x;
  v.printed([&] {
    v.camera().translation.x = home + 256.0f * 40.0f;
    v.settle();
    v.camera().translation.x = home;
    v.settle();
  });
  EXPECT_EQ(quorven_test::chunk_textures(v.world(), v.chunk_entity(a)), edited);
}

TEST(EditMode, CtrlKeysDoNotMoveTheCamera) {
  EditViewer v;
  const Transform before = v.camera();
  for (const KeyCode k : {keys::a, keys::d, keys::w, keys::s, keys::z, keys::x, keys::i, keys::j, keys::k, keys::l}) {
    v.runner.frame(frame_time, {key_down(keys::right_ctrl), key_down(k)});
    for (int i = 0; i < 3; ++i) v.runner.frame(frame_time);
    v.runner.frame(frame_time, {key_up(k), key_up(keys::right_ctrl)});
  }
  EXPECT_EQ(v.camera(), before);
  EXPECT_EQ(v.projection().scale, 1.0f);
  EXPECT_EQ(v.props().origin_x, 0x40000000u);
  // Nor when Ctrl goes up before the key.
  v.runner.frame(frame_time, {key_down(keys::left_ctrl), key_down(keys::s)});
  v.runner.frame(frame_time, {key_up(keys::left_ctrl)});
  v.runner.frame(frame_time);
  v.runner.frame(frame_time, {key_up(keys::s)});
  EXPECT_EQ(v.camera(), before);
  // Without Ctrl, S still pans.
  v.runner.frame(frame_time, {key_down(keys::s)});
  v.runner.frame(frame_time, {key_up(keys::s)});
  EXPECT_LT(v.camera().translation.y, before.translation.y);
}

TEST(EditMode, EscapeAsksFirstWithUnsavedEdits) {
  {
    EditViewer v;
    v.key(keys::escape);
    EXPECT_FALSE(v.world().resource<PrimaryWindow>().open) << "nothing unsaved: Escape quits at once";
  }
  EditViewer v;
  const ChunkPos a = left_of_pair();
  v.key(keys::e);
  v.drag(pixel_x(a, 1), pixel_y(a, open_row), pixel_x(a, 9), pixel_y(a, open_row));
  v.key(keys::escape);
  EXPECT_TRUE(v.world().resource<PrimaryWindow>().open);
  EXPECT_EQ(second_line(v), "\n1 chunk with unsaved edits: Escape again quits without saving, Ctrl+S saves");
  v.key(keys::escape);
  EXPECT_FALSE(v.world().resource<PrimaryWindow>().open);
}

TEST(EditMode, TheCloseButtonAsksFirstLikeEscape) {
  EditViewer v;
  const ChunkPos a = left_of_pair();
  v.key(keys::e);
  v.drag(pixel_x(a, 1), pixel_y(a, open_row), pixel_x(a, 9), pixel_y(a, open_row));
  const auto close_button = [&] {
    v.world().resource<PrimaryWindow>().close_requested = true;
    v.runner.frame(frame_time);
  };
  close_button();
  EXPECT_TRUE(v.world().resource<PrimaryWindow>().open);
  EXPECT_EQ(second_line(v), "\n1 chunk with unsaved edits: Escape again quits without saving, Ctrl+S saves");
  close_button();
  EXPECT_FALSE(v.world().resource<PrimaryWindow>().open);
}

TEST(EditMode, AFailedSaveKeepsTheOldFileAndTheEdits) {
  struct Case {
    const char* name;
    // Puts something in the way of the chunk's file.
    void (*block)(const std::filesystem::path& file);
    const char* why;
  };
  const Case cases[] = {
      {"a folder where the file should be", [](const std::filesystem::path& f) { std::filesystem::create_directories(f); },
       "not a regular file"},
      {"a file where the folder should be",
       [](const std::filesystem::path& f) {
         std::filesystem::create_directories(f.parent_path().parent_path());
         std::ofstream(f.parent_path()) << "in the way";
       },
       "cannot"},
      {"a file that does not read",
       [](const std::filesystem::path& f) {
         std::filesystem::create_directories(f.parent_path());
         std::ofstream(f) << "// half written\nUserBuildData(\n  tiles: \"##\n";
       },
       "does not read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditViewer v;
    const ChunkPos a = left_of_pair();
    const ChunkPos b{a.x + 1, a.y};
    v.key(keys::e);
    v.drag(pixel_x(a, 4), pixel_y(a, open_row), pixel_x(b, 4), pixel_y(b, open_row));
    ASSERT_EQ(unsaved(v), 2u);
    c.block(v.file(a));
    const std::string blocked = std::filesystem::is_regular_file(v.file(a)) ? contents(v.file(a)) : "";
    testing::internal::CaptureStderr();
    v.ctrl(keys::s);
    const std::string complaint = testing::internal::GetCapturedStderr();
    EXPECT_NE(complaint.find("cannot save " + user_build_path(origin_of(a))), std::string::npos) << complaint;
    EXPECT_NE(complaint.find(c.why), std::string::npos) << complaint;
    if (!blocked.empty()) {
      EXPECT_EQ(contents(v.file(a)), blocked);
    }
    EXPECT_EQ(unsaved(v), 1u) << "the chunk that failed keeps its edits";
    EXPECT_EQ(v.texture(a, 4, open_row), wall_picture);
    EXPECT_NE(v.world().resource<EditState>().save_report.find("could not save 1 chunk"), std::string::npos);
    // The other chunk was saved.
    EXPECT_NE(read_user_build_file(v.assets.path(), origin_of(b)).build, nullptr);
  }
}

TEST(EditMode, AnExistingFileKeepsEverythingButItsPicture) {
  EditViewer v;
  const ChunkPos a = left_of_pair();
  std::filesystem::create_directories(v.file(a).parent_path());
  const std::string head = "// mine\r\n/* keep */ (\r\n  note: r#\"x\"#,\r\n  tiles: r#\"";
  const std::string tail = "\"#, // end\r\n)\r\n";
  std::string body = "\r\n";
  for (int row = 0; row < 16; ++row) body += std::string(16, ' ') + "\r\n";
  std::ofstream(v.file(a), std::ios::binary) << head << body << tail;
  v.printed([&] {
    v.key(keys::f5);
    v.settle();
  });
  v.key(keys::e);
  v.drag(pixel_x(a, 0), pixel_y(a, 15), pixel_x(a, 15), pixel_y(a, 15));  // the top row
  v.ctrl(keys::s);
  std::string expected_body = "\r\n" + std::string(16, '#') + "\r\n";
  for (int row = 1; row < 16; ++row) expected_body += std::string(16, ' ') + "\r\n";
  EXPECT_EQ(contents(v.file(a)), head + expected_body + tail);
}

}  // namespace
