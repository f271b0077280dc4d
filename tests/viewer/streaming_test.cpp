/*
 * Drives the headless viewer frame by frame and checks which chunks exist after each step. Camera
 * movement adds chunks around it, distance removes them, and a jump of the anchor clears all and
 * fills a new window. Entities, the set of known positions, pending user builds and the overlay
 * text must agree throughout, which expect_consistent_world is called on after most steps. Keys
 * stay down from one frame to the next until a key_up, so later frames of a test depend on earlier
 * ones. The last test repeats one script with different thread counts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <utility>

#include "viewer.h"
#include "viewer/debug_overlay.h"
#include "viewer/despawn.h"

namespace {

using namespace engine;
using quorven_test::count_lines;
using quorven_test::expect_consistent_world;
using quorven_test::frame_time;
using quorven_test::Viewer;

// A set hides duplicates, so tests that must rule out two chunks at one position also compare the
// plain count.
std::set<std::pair<int, int>> positions(const std::vector<ChunkComponent>& chunks) {
  std::set<std::pair<int, int>> out;
  for (const ChunkComponent& c : chunks) out.insert({c.pos.x, c.pos.y});
  return out;
}

// All four bounds are inclusive: rect(-8, 7, -5, 4) is 16 columns by 10 rows, 160 positions.
std::set<std::pair<int, int>> rect(int x0, int x1, int y0, int y1) {
  std::set<std::pair<int, int>> out;
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) out.insert({x, y});
  }
  return out;
}

TEST(Streaming, StartUpResetsOnceThenFillsTheWindowAroundTheCamera) {
  Viewer v;
  const std::string out = v.printed([&] {
    v.runner.startup();
    // Start-up alone makes no chunks; the first frame does, and it also replaces this placeholder
    // text.
    EXPECT_EQ(v.overlay(), "DEBUG");
    EXPECT_EQ(v.chunk_count(), 0u);
    v.runner.frame(frame_time);
  });
  EXPECT_EQ(count_lines(out, reset_line), 1);

  const std::vector<ChunkComponent> chunks = v.chunks();
  ASSERT_EQ(chunks.size(), 160u) << "one chunk per position, none twice";
  EXPECT_EQ(positions(chunks), rect(-8, 7, -5, 4));
  EXPECT_EQ(v.manager().chunks.size(), 160u);
  // The corners start at the opposite extremes, so the first chunk replaces both.
  WorldTile lo{UINT32_MAX, UINT32_MAX}, hi{0, 0};
  for (const ChunkComponent& c : chunks) {
    lo = {std::min(lo.x, c.origin.x), std::min(lo.y, c.origin.y)};
    hi = {std::max(hi.x, c.origin.x), std::max(hi.y, c.origin.y)};
  }
  // The anchor less 8 * 16 = 128 tiles in x and 5 * 16 = 80 in y. The upper corner is 7 * 16 = 112
  // and 4 * 16 = 64 tiles past it.
  EXPECT_EQ(lo, (WorldTile{1073741696, 2161115056}));
  EXPECT_EQ(hi, (WorldTile{1073741936, 2161115200}));
  expect_consistent_world(v, "after the first frame");
  EXPECT_EQ(v.overlay(), "160 chunks, 0 pending ubs");

  // The first-frame reset must not leave the first window to be generated again.
  const std::string later = v.printed([&] { v.runner.frame(frame_time); });
  EXPECT_EQ(count_lines(later, reset_line), 0);
  EXPECT_EQ(v.chunk_count(), 160u);
  expect_consistent_world(v, "after the second frame");
}

TEST(Streaming, TheWindowFollowsTheCameraChunkNotItsPixel) {
  struct Case {
    float x;
    int cx;
  };
  // -100 and 100 both truncate to chunk 0, so their windows are equal; -300 gives chunk -1 and 600
  // gives chunk 2. Each case takes a new viewer, since chunks of an earlier window would still be
  // in range.
  for (const Case c : {Case{-100.0f, 0}, Case{100.0f, 0}, Case{-300.0f, -1}, Case{600.0f, 2}}) {
    Viewer v;
    v.runner.startup();
    v.camera().translation.x = c.x;
    // With a frame time of zero nothing pans, so the camera stays exactly where the test put it.
    v.runner.frame(0.0f);
    EXPECT_EQ(positions(v.chunks()), rect(c.cx - 8, c.cx + 7, -5, 4)) << "camera at x " << c.x;
  }
}

TEST(Streaming, MovingOneChunkRightAddsOneColumnAndMovingBackAddsNothing) {
  Viewer v;
  v.runner.startup();
  v.runner.frame(frame_time);
  v.runner.frame(0.13f, {key_down(keys::d)});  // 260 pixels
  // At pixel 260 the camera is in chunk 1 and its window is columns -7 to 8. Column 8 adds 10
  // chunks, while column -8 is about 2308 pixels away and stays, which makes 17 columns of 10.
  EXPECT_EQ(v.manager().chunks.size(), 170u);
  EXPECT_EQ(positions(v.chunks()), rect(-8, 8, -5, 4));
  v.runner.frame(0.13f, {key_up(keys::d), key_down(keys::a)});
  EXPECT_EQ(v.manager().chunks.size(), 170u) << "the old column is still there";
  EXPECT_EQ(v.chunk_count(), 170u);
  expect_consistent_world(v, "after moving back");
}

TEST(Streaming, PositionsOutsideTheWorldAreRecordedButStayEmpty) {
  Viewer v;
  // Set before start-up, so that the first window is already built from this anchor. Columns -8 to
  // -1 would lie below tile 0.
  v.world().insert_resource(CameraProps{0, 0x80D00000});
  v.runner.startup();
  v.runner.frame(frame_time);
  // All 160 positions are registered, but only the 8 columns from 0 to 7 have chunks. Recording
  // the empty ones is what keeps later frames from trying them again.
  EXPECT_EQ(v.manager().chunks.size(), 160u);
  EXPECT_EQ(positions(v.chunks()), rect(0, 7, -5, 4));
  EXPECT_EQ(v.overlay(), "160 chunks, 0 pending ubs") << "the count includes the empty positions";
  v.runner.frame(frame_time);
  EXPECT_EQ(v.chunk_count(), 80u) << "an empty position is not tried again";
}

TEST(Despawning, AFarChunkGoesAndComesBackTheSame) {
  Viewer v;
  v.runner.startup();
  v.runner.frame(frame_time);
  const ChunkPos left{-8, 0};
  const Entity first = v.chunk_entity(left);
  ASSERT_FALSE(first.is_null());
  // Copied by value, because the entity and its component are gone when the comparison is made.
  const ChunkComponent before = *v.world().get<ChunkComponent>(first);
  const std::vector<std::uint32_t> tiles = quorven_test::chunk_textures(v.world(), first);

  // 1600 pixels right: the chunk at x = -2048 is 3648 pixels away.
  v.runner.frame(0.05f, {key_down(keys::left_shift), key_down(keys::d)});
  EXPECT_FALSE(v.world().alive(first));
  // If the position stayed registered, streaming would take the chunk as present and never make it
  // again on the way back.
  EXPECT_FALSE(v.manager().chunks.contains(left)) << "its position is free again";
  EXPECT_TRUE(v.chunk_entity(left).is_null());
  expect_consistent_world(v, "after leaving");

  // Shift is still down from the frame before, so the same 0.05 seconds undo the 1600 pixels and
  // the window covers column -8 again.
  v.runner.frame(0.05f, {key_up(keys::d), key_down(keys::a)});
  const Entity again = v.chunk_entity(left);
  ASSERT_FALSE(again.is_null());
  const ChunkComponent after = *v.world().get<ChunkComponent>(again);
  EXPECT_EQ(after.origin, before.origin);
  EXPECT_EQ(after.kind, before.kind);
  EXPECT_EQ(quorven_test::chunk_textures(v.world(), again), tiles);
  expect_consistent_world(v, "after coming back");
}

TEST(Despawning, TheLimitIs3000PixelsStrictly) {
  Viewer v;
  v.runner.startup();
  v.runner.frame(frame_time);
  // (-8, 0) sits at x = -2048 and (7, 4) at (1792, 1024); both must stay at exactly 3000.
  v.camera().translation.x = -2048.0f + 3000.0f;
  // At x 952 the camera is in chunk 3 and the window begins at column -5. Streaming therefore does
  // not ask for column -8, and only the distance rule decides about it.
  v.runner.frame(0.0f);
  EXPECT_FALSE(v.chunk_entity({-8, 0}).is_null()) << "exactly 3000 pixels away stays";
  // A quarter pixel is exact in a float at this size, so the step over the limit is not lost to
  // rounding.
  v.camera().translation.x = -2048.0f + 3000.25f;
  v.runner.frame(0.0f);
  EXPECT_TRUE(v.chunk_entity({-8, 0}).is_null()) << "anything farther goes";
  expect_consistent_world(v, "after the limit");
}

// The limit is a distance in the plane: off the axes, neither coordinate
// alone nor their sum decides. 1800, 2400 and 3000 are exact in floats.
TEST(Despawning, TheLimitIsTheStraightLineDistanceInEveryDirection) {
  const struct {
    float dx;  // camera minus chunk translation
    float dy;
    bool stays;
  } cases[] = {
      {1800.0f, 2400.0f, true},     // exactly 3000
      {2400.0f, 1800.0f, true},     //
      {1800.0f, 2401.0f, false},    // 3000.8
      {2401.0f, -1800.0f, false},   //
      {2121.0f, 2121.0f, true},     // 2999.56 on the diagonal
      {2122.0f, 2122.0f, false},    // 3000.98
      {-2122.0f, -2122.0f, false},  //
      {-2121.0f, 2121.0f, true},    //
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.dx) + ", " + std::to_string(c.dy));
    Viewer v;
    v.runner.startup();
    v.runner.frame(frame_time);
    // A corner chunk of the start window on the side away from the camera's
    // new place, so no streaming comes back for it.
    const ChunkPos corner{c.dx > 0 ? -8 : 7, c.dy > 0 ? -5 : 4};
    const Entity chunk = v.chunk_entity(corner);
    ASSERT_FALSE(chunk.is_null());
    const Vec3 at = v.world().get<Transform>(chunk)->translation;
    // For (1800, 2400) the corner (-8, -5) sits at (-2048, -1280), so the camera goes to (-248,
    // 1120). That is row 4, whose window covers rows -1 to 8 and no longer row -5.
    v.camera().translation.x = at.x + c.dx;
    v.camera().translation.y = at.y + c.dy;
    v.runner.frame(0.0f);
    // The entity and its registered position must go or stay together.
    EXPECT_EQ(v.world().alive(chunk), c.stays);
    EXPECT_EQ(v.manager().chunks.contains(corner), c.stays);
  }
}

TEST(Despawning, AChunkLeavingRangeIsNotReplacedInTheSameFrame) {
  Viewer v;
  v.runner.startup();
  v.runner.frame(frame_time);
  const ChunkPos far{-8, 0};
  const ChunkComponent c = *v.world().get<ChunkComponent>(v.chunk_entity(far));

  // A user build that has loaded for that chunk: placement would replace the
  // chunk the first time it sees it.
  char name[64];
  std::snprintf(name, sizeof name, "builds/%08x/%08x.ub.ron", c.origin.x, c.origin.y);
  std::filesystem::create_directories((v.assets.path() / name).parent_path());
  {
    // The inner block closes the file, so the full text is on disk before the load below is asked
    // for.
    std::ofstream file(v.assets.path() / name);
    file << "UserBuildData(tiles: \"";
    for (int row = 0; row < 16; ++row) file << "################\n";
    file << "\")\n";
  }
  // The entry is put in by hand, as if placement had requested this build for the chunk earlier.
  v.user_builds().entries[far] = UserBuildManagerEntry{v.app.assets().load<UserBuildData>(name), far, c.origin};
  v.app.assets().wait_idle();
  // The build must be loaded by now; otherwise placement would have nothing to place and the test
  // would prove nothing.
  ASSERT_NE(v.app.assets().get(v.user_builds().entries[far].handle), nullptr);

  // 1600 pixels right: the chunk is 3648 pixels away in the same frame.
  v.runner.frame(0.05f, {key_down(keys::left_shift), key_down(keys::d)});
  // Removal and replacement meet in one frame. A replacement that survived would be a chunk out of
  // range whose position is no longer registered.
  EXPECT_TRUE(v.chunk_entity(far).is_null()) << "no replacement outlives the removal";
  expect_consistent_world(v, "after leaving");
  EXPECT_TRUE(v.user_builds().entries.contains(far)) << "the request waits for its chunk";
}

TEST(Despawning, ANanCameraDropsNothing) {
  Viewer v;
  v.runner.startup();
  v.runner.frame(frame_time);
  // A NaN camera coordinate maps to chunk 0, so the window stays the same. A distance computed
  // from it is NaN too, and NaN is never greater than a limit.
  v.camera().translation.y = std::numeric_limits<float>::quiet_NaN();
  v.runner.frame(0.0f);
  EXPECT_EQ(v.chunk_count(), 160u + 0u);
}

TEST(Reset, AJumpPrintsOnceAndRebuildsTheWindowFromTheNewAnchor) {
  Viewer v;
  v.runner.startup();
  v.runner.frame(frame_time);
  // 1000 pixels put the camera in chunk 3, so columns 8 to 10 are added and the jump has more than
  // one window to clear.
  v.runner.frame(0.5f, {key_down(keys::d)});  // away from the centre first
  ASSERT_GT(v.chunk_count(), 160u);
  // A made-up pending request with an empty handle; the reset has to drop it along with the
  // chunks.
  v.user_builds().entries[{1, 1}] = UserBuildManagerEntry{{}, {1, 1}, {5, 5}};

  const std::string out = v.printed([&] {
    v.runner.frame(frame_time, {key_down(keys::left_shift), key_down(keys::l)});
  });
  EXPECT_EQ(count_lines(out, reset_line), 1);
  // Shift+L moves the anchor by 16777216 tiles: 1073741824 + 16777216.
  EXPECT_EQ(v.props().origin_x, 1090519040u);
  EXPECT_EQ(positions(v.chunks()), rect(-8, 7, -5, 4)) << "only the new window is left";
  EXPECT_TRUE(v.user_builds().entries.empty());
  expect_consistent_world(v, "after the jump");
  EXPECT_EQ(v.overlay(), "160 chunks, 0 pending ubs");

  // L is still held in this frame, so this also shows that a jump comes from the press and not
  // from the key being down.
  const std::string quiet = v.printed([&] { v.runner.frame(frame_time); });
  EXPECT_EQ(count_lines(quiet, reset_line), 0) << "the line comes once per change";
}

TEST(Reset, IgnoredJumpsAtTheEdgeOfTheWorldLeaveEverythingAlone) {
  Viewer v;
  v.world().insert_resource(CameraProps{0, 0});
  v.runner.startup();
  v.runner.frame(frame_time);
  const std::size_t chunks = v.chunk_count();
  const std::string out = v.printed([&] {
    // J and K would lower an anchor that is already 0, so both jumps are refused. D stays down
    // over both frames and pans 200 pixels in each.
    v.runner.frame(0.1f, {key_down(keys::d), key_down(keys::j)});
    v.runner.frame(0.1f, {key_down(keys::k)});
  });
  EXPECT_EQ(count_lines(out, reset_line), 0);
  EXPECT_EQ(v.props().origin_x, 0u);
  EXPECT_EQ(v.props().origin_y, 0u);
  EXPECT_FLOAT_EQ(v.camera().translation.x, 400.0f) << "the pan still happened";
  EXPECT_GE(v.chunk_count(), chunks);
  expect_consistent_world(v, "after the ignored jumps");
}

// A system that runs after every system of the viewer, to look at the world
// as later chunk work of the same frame would.
std::size_t chunks_seen_late = 0;
// The count goes through a global because the system is a plain function with no state of its own
// to hand back.
void count_chunks_late(Query<ChunkComponent> chunks) { chunks_seen_late = chunks.count(); }

TEST(Reset, NoChunkOfTheOldAnchorIsLeftForLaterSystemsOfTheResetFrame) {
  Viewer v;
  v.app.add_system(count_chunks_late);
  v.runner.startup();
  v.runner.frame(frame_time);
  v.runner.frame(frame_time);
  EXPECT_EQ(chunks_seen_late, 160u);
  // The system runs between the two halves of a reset: old chunks are already gone, new ones are
  // still queued commands. Reading the world after the frame then finds all 160.
  v.runner.frame(frame_time, {key_down(keys::i)});
  EXPECT_EQ(chunks_seen_late, 0u) << "the old chunks are gone at once, the new ones come at the end of the stage";
  EXPECT_EQ(v.chunk_count(), 160u);
}

TEST(Reset, TheWorldStaysConsistentOverScriptedJumps) {
  Viewer v;
  v.runner.startup();
  // Each step is a frame time and the key events that come before its update. A key not named
  // keeps its state, so Shift is down from the second step until the short jump.
  std::vector<std::pair<float, std::vector<KeyEvent>>> script = {
      {frame_time, {}},
      {0.2f, {key_down(keys::left_shift), key_down(keys::d)}},  // far out at speed
      {frame_time, {key_down(keys::l)}},                        // jump while panning
      {frame_time, {key_up(keys::l)}},
      {frame_time, {key_down(keys::l)}},  // jump two frames running
      {frame_time, {key_up(keys::l), key_down(keys::i)}},
      {0.05f, {key_up(keys::i), key_up(keys::d), key_down(keys::a), key_down(keys::w)}},
      {0.05f, {key_down(keys::k), key_down(keys::j)}},  // two jump keys in one frame: J goes first
      {0.3f, {key_up(keys::k), key_up(keys::j)}},
      {0.0f, {key_up(keys::left_shift), key_down(keys::j)}},  // a short jump with a zero frame time
      {1.0f, {key_up(keys::j)}},
      {frame_time, {key_down(keys::k)}},
      {frame_time, {key_up(keys::k), key_up(keys::a), key_up(keys::w)}},
      {frame_time, {}},
  };
  int frame = 0;
  for (const auto& [dt, events] : script) {
    begin_frame(v.app, dt);
    for (const KeyEvent& e : events) apply_key_event(v.world().resource<Keyboard>(), e);
    v.app.update();
    expect_consistent_world(v, "frame " + std::to_string(frame++));
  }
  // Two Shift+L, the Shift+J that wins over K, and one plain J; one Shift+I and one plain K.
  EXPECT_EQ(v.props().origin_x, 0x40000000u + 2 * 16777216u - 16777216u - 1048576u);
  EXPECT_EQ(v.props().origin_y, 0x80D00000u + 16777216u - 1048576u);
}

// Many frames at Shift speed in a zig-zag with a jump every few seconds: the
// entity count stays bounded and the world consistent throughout.
TEST(Reset, ZigZagWithJumpsKeepsTheWorldBoundedAndConsistent) {
  // The argument is the number of threads, as in the generation test below.
  Viewer v(2);
  v.runner.startup();
  v.runner.frame(frame_time, {key_down(keys::left_shift), key_down(keys::d), key_down(keys::w)});
  std::size_t peak = 0;
  bool up = true;
  // 40 frames between jumps carry the camera 21000 pixels: far enough for the
  // kept chunks to reach their steady state behind it.
  for (int f = 1; f < 160; ++f) {
    if (f % 40 == 0) {
      // Frames 40 and 120 jump with J, frame 80 with L. Frame 120 is also a multiple of 15, but
      // the jump is tested first, so the zig-zag does not turn there.
      const KeyCode key = f % 80 == 0 ? keys::l : keys::j;
      v.runner.frame(frame_time, {key_down(key), key_up(key)});
    } else if (f % 15 == 0) {
      // The flag flips first, so the key released is the one held until now: the first turn lets
      // go of W and presses S.
      up = !up;
      v.runner.frame(frame_time, {key_up(up ? keys::s : keys::w), key_down(up ? keys::w : keys::s)});
    } else {
      v.runner.frame(frame_time);
    }
    peak = std::max(peak, v.chunk_count());
    expect_consistent_world(v, "frame " + std::to_string(f));
  }
  // Puts the figure in the test report, where it can be read even when the bound holds.
  RecordProperty("peak_chunks", static_cast<int>(peak));
  // A circle of radius 3000 pixels has the area of about 431 chunks of 256 by 256, so a bounded
  // world stays under 500. More than 160 shows that chunks behind the camera were kept at all.
  EXPECT_LE(peak, 500u);
  EXPECT_GT(peak, 160u);
}

TEST(Overlay, ShowsDebugUntilTheFirstFrameThenBothCounts) {
  quorven_test::TempDir assets;
  // A bare app with only the two overlay systems: nothing streams, so the registries hold just
  // what the test puts in.
  App app(assets.path());
  app.world().insert_resource(ChunkManager{});
  app.world().insert_resource(UserBuildManager{});
  app.add_startup_system(setup_debug);
  app.add_system(update_debug);
  HeadlessRunner runner(app);
  runner.startup();

  auto overlay = [&] {
    std::string text;
    // The expectations inside run on each read, so the font, size and colour are checked again
    // after every change of the text.
    Query<DebugComponent, Text>(app.world()).each([&](Entity, DebugComponent&, Text& t) {
      EXPECT_EQ(t.sections.size(), 1u);
      const TextSection& section = t.sections.at(0);
      EXPECT_EQ(section.font.path(), "fonts/PTMono-Regular.ttf");
      EXPECT_EQ(section.font_size, 40.0f);
      EXPECT_EQ(section.color, (Color{1.0f, 1.0f, 1.0f, 1.0f}));
      text = section.value;
    });
    return text;
  };
  EXPECT_EQ(overlay(), "DEBUG");
  runner.frame(frame_time);
  EXPECT_EQ(overlay(), "0 chunks, 0 pending ubs");

  auto& chunks = app.world().resource<ChunkManager>().chunks;
  auto& entries = app.world().resource<UserBuildManager>().entries;
  // Positions without any chunk entity, which shows that the overlay counts the registry and not
  // the world.
  for (int i = 0; i < 1000; ++i) chunks.insert({i, -i});
  for (int i = 0; i < 12; ++i) entries[{i, 0}] = UserBuildManagerEntry{{}, {i, 0}, {16u * i, 0}};
  runner.frame(frame_time);
  EXPECT_EQ(overlay(), "1000 chunks, 12 pending ubs");
  chunks.clear();
  // One of the twelve requests goes while the chunks are cleared, so the two numbers must follow
  // their own registries.
  entries.erase({0, 0});
  runner.frame(frame_time);
  EXPECT_EQ(overlay(), "0 chunks, 11 pending ubs");
}

TEST(Overlay, FollowsTheRegistriesOfTheViewerInTheSameFrame) {
  Viewer v;
  v.runner.startup();
  for (int frame = 0; frame < 4; ++frame) {
    v.runner.frame(0.02f, {key_down(keys::left_shift), key_down(keys::d), key_down(keys::w)});
    // The expected line is built after the frame from the final registries. An overlay updated
    // before streaming would lag a frame behind, as each frame moves 640 pixels on both axes and
    // changes the set.
    EXPECT_EQ(v.overlay(), overlay_line(v.manager(), v.user_builds())) << "frame " << frame;
  }
  EXPECT_GT(v.manager().chunks.size(), 160u);
  v.runner.frame(frame_time, {key_down(keys::j)});
  EXPECT_EQ(v.overlay(), "160 chunks, 0 pending ubs") << "the reset shows in the frame of the jump";
}

// The full state of every chunk: entity id, component, transform and tiles.
struct ChunkState {
  // Comparing entity ids as well makes the order of creation part of the result, not just the
  // tiles.
  Entity entity;
  ChunkPos pos;
  WorldTile origin;
  ChunkKind kind;
  std::vector<std::uint32_t> textures;
  // Compares member by member, with the textures element by element.
  friend bool operator==(const ChunkState&, const ChunkState&) = default;
};

std::vector<ChunkState> snapshot(Viewer& v) {
  std::vector<ChunkState> out;
  Query<ChunkComponent>(v.world()).each([&](Entity e, ChunkComponent& c) {
    // A missing user build file may fail to load before or after placement
    // looks in the same frame, so Pending and Settled race; with no file in
    // the assets folder both keep the generated tiles.
    const ChunkKind kind = c.kind == ChunkKind::Pending ? ChunkKind::Settled : c.kind;
    // Chunks are stored in the order the query visits them, and the vectors are compared by index,
    // so that order must match too.
    out.push_back({e, c.pos, c.origin, kind, quorven_test::chunk_textures(v.world(), e)});
  });
  return out;
}

TEST(Generation, AllThreadCountsBuildTheSameWorld) {
  // The argument is the thread count. Each viewer has its own world and goes through the same
  // frames with the same keys.
  Viewer one(1), two(2), four(4);
  for (Viewer* v : {&one, &two, &four}) {
    v->runner.startup();
    v->runner.frame(frame_time);
    v->runner.frame(0.3f, {key_down(keys::left_shift), key_down(keys::d), key_down(keys::s)});
    v->runner.frame(frame_time, {key_down(keys::i)});
    v->runner.frame(0.1f, {key_up(keys::d), key_down(keys::a)});
    v->runner.frame(frame_time);
  }
  const std::vector<ChunkState> reference = snapshot(one);
  // More than one window, so the comparison also covers chunks kept from an earlier camera
  // position.
  ASSERT_GT(reference.size(), 160u);
  EXPECT_TRUE(snapshot(two) == reference) << "two threads";
  EXPECT_TRUE(snapshot(four) == reference) << "four threads";
  // Also catches entities that belong to no chunk and would not appear in the snapshot.
  EXPECT_EQ(two.world().entity_count(), one.world().entity_count());
}

}  // namespace
