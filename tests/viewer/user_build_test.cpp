// User build requests and their resolution, run headless through the whole
// viewer with a temporary assets folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <optional>
#include <utility>

#include "builds/build.h"
#include "placement_support.h"
#include "viewer.h"
#include "viewer/despawn.h"
#include "world/mineral.h"

namespace {

using namespace placement_test;
using quorven_test::count_lines;
using quorven_test::expect_consistent_world;
using quorven_test::frame_time;
using quorven_test::Viewer;

using Textures = std::map<std::pair<int, int>, std::vector<std::uint32_t>>;

// Keyed by chunk position rather than by entity, so a snapshot taken before a chunk is replaced
// can still be compared with one taken after.
Textures all_textures(Viewer& v) {
  Textures out;
  for (const ChunkComponent& c : v.chunks()) {
    out[{c.pos.x, c.pos.y}] = quorven_test::chunk_textures(v.world(), v.chunk_entity(c.pos));
  }
  return out;
}

// Scans the chunks and returns a copy, so the result is a snapshot that later frames do not
// update. Tests that dereference it directly rely on a chunk being at that position.
std::optional<ChunkComponent> chunk_at(Viewer& v, ChunkPos pos) {
  for (const ChunkComponent& c : v.chunks()) {
    if (c.pos == pos) return c;
  }
  return std::nullopt;
}

// The search resumes one character after each hit, so several hits on one line count separately
// and overlapping ones count too: "aa" is found twice in "aaa".
int count_containing(const std::string& text, const std::string& piece) {
  int n = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

// Runs in three steps: the first frame makes the chunks, the second requests builds while the
// reader is held, and the third capture lets the loads fail and checks that each request ends
// once.
TEST(SpawnBuilds, RequestsEveryEligibleChunkOnceAndLeavesTheOthers) {
  Viewer v;
  const std::vector<WindowChunk> window = start_window();
  const std::vector<WindowChunk> eligible = user_build_chunks();
  // Keeps the per-chunk loops below from passing on an empty or nearly empty list.
  ASSERT_GE(eligible.size(), 3u);

  // Chunks spawned in a frame are visible to placement from the next one on.
  const Output first = capture([&] {
    v.runner.startup();
    v.runner.frame(frame_time);
  });
  EXPECT_EQ(count_containing(first.out, "user asset at "), 0);

  // Held before the requesting frame, so no load can finish early and the Pending kinds, the
  // entries and the overlay count can be checked at rest.
  ReaderHold hold(v.app.assets());
  const Output second = capture([&] { v.runner.frame(frame_time); });
  // The total matters beside the per-chunk counts below: it also catches a request for a position
  // outside the window.
  EXPECT_EQ(count_containing(second.out, "user asset at "), static_cast<int>(eligible.size()));
  for (const WindowChunk& w : window) {
    SCOPED_TRACE(hex8(w.origin.x) + "," + hex8(w.origin.y) + " " + std::string(chunk_kind_name(w.kind)));
    const auto chunk = chunk_at(v, w.pos);
    ASSERT_TRUE(chunk);
    const auto entry = v.user_builds().entries.find(w.pos);
    if (w.placement == Placement::UserBuild) {
      EXPECT_EQ(count_lines(second.out, request_line(w.origin)), 1);
      EXPECT_EQ(chunk->kind, ChunkKind::Pending);
      ASSERT_NE(entry, v.user_builds().entries.end());
      EXPECT_EQ(entry->second.pos, w.pos);
      EXPECT_EQ(entry->second.origin, w.origin);
      EXPECT_EQ(entry->second.handle.path(), user_build_path(w.origin));
    } else {
      EXPECT_EQ(count_lines(second.out, request_line(w.origin)), 0);
      EXPECT_EQ(entry, v.user_builds().entries.end());
    }
  }
  EXPECT_EQ(v.overlay(), "160 chunks, " + std::to_string(eligible.size()) + " pending ubs");

  // Pending chunks are not looked at again; once their loads fail, each is
  // reported once and the pending count drops to nothing.
  const Output third = capture([&] {
    // This frame runs with the reader still held, so a second request for a pending chunk would
    // show up in the output. The loads can fail only after the release, and the last frame then
    // reports them.
    v.runner.frame(frame_time);
    hold.release();
    v.app.assets().wait_idle();
    v.runner.frame(frame_time);
  });
  EXPECT_EQ(count_containing(third.out, "user asset at "), 0);
  EXPECT_EQ(count_containing(third.out, "No asset at "), static_cast<int>(eligible.size()));
  for (const WindowChunk& w : eligible) EXPECT_EQ(count_lines(third.out, no_asset_line(w.origin)), 1);
  EXPECT_EQ(v.overlay(), "160 chunks, 0 pending ubs");
}

TEST(SpawnBuilds, RolledPoiAndOpenChunksBecomeSettledBuilds) {
  // An anchor whose window holds a Poi chunk and an Open chunk that the roll
  // turns into builds (found with `quorven-map builds`).
  const CameraProps props{0x3ffffff0u, 0x80cffed0u};
  // Origins follow from the anchor at 16 tiles a chunk. For {5, -5}, x is 0x3ffffff0 + 0x50 =
  // 0x40000040 and y is 0x80cffed0 - 0x50 = 0x80cffe80.
  const struct {
    ChunkPos pos;
    WorldTile origin;
    ChunkKind kind;
  } built[] = {
      {{5, -5}, {0x40000040u, 0x80cffe80u}, ChunkKind::Poi},
      {{-8, 0}, {0x3fffff70u, 0x80cffed0u}, ChunkKind::Open},
  };
  const std::vector<WindowChunk> window = start_window(props);
  // Checks that the chosen anchor still gives these kinds and rolls. If generation changes, the
  // test stops here and a new anchor has to be found, instead of failing later with a confusing
  // tile mismatch.
  for (const auto& b : built) {
    const auto it = std::find_if(window.begin(), window.end(), [&](const WindowChunk& w) { return w.pos == b.pos; });
    ASSERT_NE(it, window.end());
    ASSERT_EQ(it->origin, b.origin);
    ASSERT_EQ(it->kind, b.kind);
    ASSERT_EQ(it->placement, Placement::Build);
  }

  Viewer v;
  // The props must be in the world before startup, so that the first chunks are generated around
  // this anchor.
  v.world().insert_resource(props);
  capture([&] {
    v.runner.startup();
    v.runner.frame(frame_time);
  });
  std::vector<engine::Entity> generated;
  // Taken between the two frames, while the generated chunks still stand, because the second frame
  // replaces them.
  for (const auto& b : built) generated.push_back(v.chunk_entity(b.pos));
  const Output second = capture([&] { v.runner.frame(frame_time); });

  for (std::size_t i = 0; i < std::size(built); ++i) {
    const auto& b = built[i];
    SCOPED_TRACE(chunk_kind_name(b.kind));
    // These chunks are built from the pattern, not from a file, so they must neither ask for an
    // asset nor leave an entry behind.
    EXPECT_EQ(count_lines(second.out, request_line(b.origin)), 0);
    const auto chunk = chunk_at(v, b.pos);
    ASSERT_TRUE(chunk);
    EXPECT_EQ(chunk->kind, ChunkKind::Settled);
    EXPECT_EQ(chunk->origin, b.origin);
    EXPECT_NE(v.chunk_entity(b.pos), generated[i]) << "the generated chunk was not replaced";
    const Build pattern(b.pos.x, b.pos.y, 16, 16, b.kind);
    std::vector<std::uint32_t> expected;
    // Row by row with x running fastest, 256 indices in all. The order has to match that of
    // chunk_textures, since the two vectors are compared element by element.
    for (std::uint32_t y = 0; y < 16; ++y) {
      for (std::uint32_t x = 0; x < 16; ++x) expected.push_back(atlas_index(pattern.at_rel(x, y)));
    }
    EXPECT_EQ(quorven_test::chunk_textures(v.world(), v.chunk_entity(b.pos)), expected);
    EXPECT_FALSE(v.user_builds().entries.contains(b.pos));
  }
  // A build takes the place of its chunk, so the total must not grow or shrink.
  EXPECT_EQ(v.chunk_count(), 160u);
  expect_consistent_world(v, "after the builds");

  // A build is settled for good: later frames leave it alone.
  const engine::Entity build = v.chunk_entity(built[0].pos);
  capture([&] {
    v.runner.frame(frame_time);
    v.app.assets().wait_idle();
    v.runner.frame(frame_time);
  });
  EXPECT_EQ(v.chunk_entity(built[0].pos), build);
}

// One file at the first eligible chunk, and how the placement settles it.
struct FileCase {
  // Also used as the test name suffix, so it must be unique within the table and hold only
  // letters, digits and underscores, as GoogleTest requires.
  const char* name;
  // What is put at the asset path before startup. Absent matches none of the set-up branches and
  // so leaves the path empty; content is used only by Write.
  enum { Write, Directory, Pipe, Absent } how;
  std::string content;
  bool placed;               // replaced by the picture, else kept as generated
  std::string err_fragment;  // must appear on stderr, with the path in front (none: nothing about the file)
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in its messages,
// where it would otherwise dump the raw bytes of the struct.
void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

// Fifteen full rows of 16 and a last one of 10 give 15 * 16 + 10 = 250.
std::vector<std::string> shortened_picture() {
  std::vector<std::string> rows = staircase_picture();
  rows.back().resize(10);  // 250 tile characters
  return rows;
}

// Each of the 16 rows grows to 17 characters, so the count becomes 16 * 17 = 272 and the picture
// is refused instead of being trimmed.
std::vector<std::string> indented_picture() {
  std::vector<std::string> rows = staircase_picture();
  for (std::string& row : rows) row.insert(0, " ");  // indentation blanks are tiles too
  return rows;
}

class UserBuildFile : public testing::TestWithParam<FileCase> {};

TEST_P(UserBuildFile, SettlesTheChunkOnceAndTouchesNothingElse) {
  const FileCase& c = GetParam();
  // The table puts a file at this chunk's path and nowhere else, so the other eligible chunks run
  // through the no-file path in every case.
  const WindowChunk target = user_build_chunks().front();
  const std::string path = user_build_path(target.origin);

  Viewer v;
  const std::filesystem::path file = v.assets.path() / path;
  if (c.how == FileCase::Write) write_file(file, c.content);
  if (c.how == FileCase::Directory) std::filesystem::create_directories(file);
  if (c.how == FileCase::Pipe) {
    // mkfifo does not create parent folders. Opening a pipe for reading normally blocks until a
    // writer appears, and none ever does here, so a reader that simply opened it would hang in
    // wait_idle.
    std::filesystem::create_directories(file.parent_path());
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  }

  capture([&] {
    v.runner.startup();
    v.runner.frame(frame_time);
  });
  // Taken once the chunks exist but before any request, so it holds the generated tiles that a
  // failed build has to keep.
  const Textures before = all_textures(v);
  const engine::Entity generated = v.chunk_entity(target.pos);

  const Output o = capture([&] {
    v.runner.frame(frame_time);  // requests
    // Without this wait the next frame could run while the file is still loading, and the chunk
    // would stay Pending.
    v.app.assets().wait_idle();
    v.runner.frame(frame_time);  // resolves
  });
  EXPECT_EQ(count_lines(o.out, request_line(target.origin)), 1);
  EXPECT_EQ(count_lines(o.out, found_line(target.origin)), c.placed ? 1 : 0);
  EXPECT_EQ(count_lines(o.out, no_asset_line(target.origin)), c.placed ? 0 : 1);
  if (!c.err_fragment.empty()) {
    // The fragment must follow the path directly: ":1:" stands for the path, then a line number of
    // 1.
    EXPECT_NE(o.err.find(path + c.err_fragment), std::string::npos) << o.err;
  }
  // No file is the usual case, and the "No asset at" line already says it.
  if (c.how == FileCase::Absent) {
    EXPECT_EQ(o.err.find(path), std::string::npos) << o.err;
  }

  const auto chunk = chunk_at(v, target.pos);
  ASSERT_TRUE(chunk);
  EXPECT_EQ(chunk->kind, ChunkKind::Settled);
  EXPECT_EQ(chunk->origin, target.origin);
  if (c.placed) {
    EXPECT_NE(v.chunk_entity(target.pos), generated);
    EXPECT_EQ(quorven_test::chunk_textures(v.world(), v.chunk_entity(target.pos)),
              picture_textures(staircase_picture()));
  } else {
    EXPECT_EQ(v.chunk_entity(target.pos), generated) << "a failed user build keeps its chunk";
  }

  // Every other chunk keeps its tiles; every request is resolved.
  const Textures after = all_textures(v);
  // Equal sizes rule out extra chunks, and at() below throws if a position has gone.
  ASSERT_EQ(after.size(), before.size());
  for (const auto& [pos, textures] : before) {
    // The target is skipped only when the picture replaced it. In the failing cases it is compared
    // too, which shows that its generated tiles survived.
    if (c.placed && pos == std::make_pair(target.pos.x, target.pos.y)) continue;
    EXPECT_EQ(after.at(pos), textures) << pos.first << "," << pos.second;
  }
  for (const WindowChunk& w : user_build_chunks()) EXPECT_EQ(chunk_at(v, w.pos)->kind, ChunkKind::Settled);
  EXPECT_TRUE(v.user_builds().entries.empty());
  EXPECT_EQ(v.overlay(), "160 chunks, 0 pending ubs");
  expect_consistent_world(v, c.name);

  // Settled chunks are never asked for again, and nothing is reported twice.
  const Output later = capture([&] {
    v.runner.frame(frame_time);
    v.app.assets().wait_idle();
    v.runner.frame(frame_time);
  });
  // The whole output is compared, so a repeated message about any chunk fails here, not just one
  // about the target.
  EXPECT_EQ(later.out, "");
}

// The last argument turns each name into a suffix, so a single case can be picked with a filter
// ending in, for example, "/no_file".
INSTANTIATE_TEST_SUITE_P(
    Cases, UserBuildFile,
    testing::Values(FileCase{"valid_picture", FileCase::Write, user_build_file(staircase_picture()), true, ""},
                    FileCase{"no_file", FileCase::Absent, "", false, ""},
                    FileCase{"does_not_parse", FileCase::Write, "UserBuildData(tiles: 12)", false, ":1:"},
                    FileCase{"empty_file", FileCase::Write, "", false, ":"},
                    FileCase{"not_utf8", FileCase::Write, "UserBuildData(tiles: \"\xff\xfe\")", false, ":"},
                    // Neither may stop the asset server's reader or keep it waiting.
                    FileCase{"directory_in_its_place", FileCase::Directory, "", false, ": not a regular file\n"},
                    FileCase{"named_pipe_in_its_place", FileCase::Pipe, "", false, ": not a regular file\n"},
                    FileCase{"250_tile_characters", FileCase::Write, user_build_file(shortened_picture()), false,
                             ": expected 256 tile characters, found 250\n"},
                    FileCase{"indented_picture", FileCase::Write, user_build_file(indented_picture()), false,
                             ": expected 256 tile characters, found 272\n"}),
    [](const testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });

// The rows of the table that only show while a file loads slowly or its
// chunk has gone: waiting, loaded or failed without a chunk, and the chunk
// coming back.
TEST(SpawnUserBuilds, RequestsWhoseChunkLeftWaitAndTheLoadedOneKeepsReporting) {
  const std::vector<WindowChunk> eligible = user_build_chunks();
  const WindowChunk good = eligible.at(0);
  const WindowChunk bad = eligible.at(1);
  const std::vector<std::string> picture = staircase_picture();

  Viewer v;
  write_file(v.assets.path() / user_build_path(good.origin), user_build_file(picture));
  write_file(v.assets.path() / user_build_path(bad.origin), "UserBuildData(");
  // Matches the coordinates alone, so request, found and failure messages about a chunk are all
  // counted, whatever their wording.
  const auto lines_about = [](const std::string& out, const WindowChunk& w) {
    return count_containing(out, hex8(w.origin.x) + "," + hex8(w.origin.y));
  };

  capture([&] {
    v.runner.startup();
    v.runner.frame(frame_time);
  });
  ReaderHold hold(v.app.assets());
  capture([&] { v.runner.frame(frame_time); });  // requests
  // Still loading: nothing happens, however many frames pass.
  const Output loading = capture([&] {
    v.runner.frame(frame_time);
    v.runner.frame(frame_time);
  });
  for (const WindowChunk& w : {good, bad}) {
    EXPECT_EQ(lines_about(loading.out, w), 0);
    EXPECT_EQ(chunk_at(v, w.pos)->kind, ChunkKind::Pending);
    EXPECT_TRUE(v.user_builds().entries.contains(w.pos));
  }

  // The camera moves far away; the chunks go, their requests stay.
  v.camera().translation.x = 8000.0f;
  // One frame is enough for the old chunks to leave the window; the reader is still held, so both
  // loads are unfinished when that happens.
  const Output away = capture([&] { v.runner.frame(frame_time); });
  EXPECT_FALSE(chunk_at(v, good.pos));
  EXPECT_FALSE(chunk_at(v, bad.pos));
  EXPECT_EQ(lines_about(away.out, good) + lines_about(away.out, bad), 0);

  // The release must come first, since wait_idle waits for the held loads. No frame runs here, so
  // the results are ready before placement looks at them.
  capture([&] {
    hold.release();
    v.app.assets().wait_idle();
  });
  for (int frame = 0; frame < 2; ++frame) {
    const Output o = capture([&] { v.runner.frame(frame_time); });
    // Loaded without a chunk: reported in every frame, nothing else.
    EXPECT_EQ(count_lines(o.out, found_line(good.origin)), 1) << "frame " << frame;
    // With the found line counted once above, a total of one rules out any other message about
    // this chunk.
    EXPECT_EQ(lines_about(o.out, good), 1);
    // Failed without a chunk: silent.
    EXPECT_EQ(lines_about(o.out, bad), 0);
    EXPECT_TRUE(v.user_builds().entries.contains(good.pos));
    EXPECT_TRUE(v.user_builds().entries.contains(bad.pos));
    EXPECT_FALSE(chunk_at(v, good.pos));
  }

  // Back home: the chunks are streamed in, visited by spawn_builds first and
  // requested anew, and the held results settle them in that same frame.
  v.camera().translation.x = 0.0f;
  // This frame only brings the chunks back. Placement sees them from the next one on, which leaves
  // room to record the regenerated entity and tiles first.
  capture([&] { v.runner.frame(frame_time); });
  const engine::Entity regenerated = v.chunk_entity(good.pos);
  // Without this check, the later comparison with the replaced entity would pass even if no chunk
  // had come back.
  ASSERT_NE(regenerated, engine::null_entity);
  const std::vector<std::uint32_t> bad_tiles = quorven_test::chunk_textures(v.world(), v.chunk_entity(bad.pos));
  // There is no wait_idle before this frame: the kept entries still hold the finished loads, so
  // the new requests find their results ready.
  const Output back = capture([&] { v.runner.frame(frame_time); });
  EXPECT_EQ(count_lines(back.out, request_line(good.origin)), 1);
  EXPECT_EQ(count_lines(back.out, found_line(good.origin)), 1);
  EXPECT_EQ(count_lines(back.out, request_line(bad.origin)), 1);
  EXPECT_EQ(count_lines(back.out, no_asset_line(bad.origin)), 1);
  EXPECT_FALSE(v.user_builds().entries.contains(good.pos));
  EXPECT_FALSE(v.user_builds().entries.contains(bad.pos));
  EXPECT_EQ(chunk_at(v, good.pos)->kind, ChunkKind::Settled);
  EXPECT_NE(v.chunk_entity(good.pos), regenerated);
  EXPECT_EQ(quorven_test::chunk_textures(v.world(), v.chunk_entity(good.pos)), picture_textures(picture));
  EXPECT_EQ(chunk_at(v, bad.pos)->kind, ChunkKind::Settled);
  EXPECT_EQ(quorven_test::chunk_textures(v.world(), v.chunk_entity(bad.pos)), bad_tiles);
  expect_consistent_world(v, "back home");
}

TEST(RequestUserBuild, ARepeatedRequestLeavesOneEntryAndReleasesTheOld) {
  Viewer v;
  // In hex these are 0x40000000 and 0x80d00000, the folder and file name in the path below.
  const WorldTile origin{1073741824u, 2161115136u};
  const std::filesystem::path file = v.assets.path() / "builds/40000000/80d00000.ub.ron";
  const std::vector<std::string> first = staircase_picture();
  std::vector<std::string> second = first;
  second[0] = std::string(16, '#');
  write_file(file, user_build_file(first));

  // A local chunk that is not in the world. No frame runs in this test, so request_user_build is
  // exercised alone.
  ChunkComponent chunk{{0, 0}, origin, ChunkKind::Solid};
  const Output o = capture([&] {
    request_user_build(v.app.assets(), v.user_builds(), chunk);
    // The chunk is already Pending by now and the request still goes through, so it is up to the
    // caller to skip pending chunks.
    request_user_build(v.app.assets(), v.user_builds(), chunk);
  });
  EXPECT_EQ(o.out, "user asset at 40000000,80d00000?\nuser asset at 40000000,80d00000?\n");
  EXPECT_EQ(chunk.kind, ChunkKind::Pending);
  ASSERT_EQ(v.user_builds().entries.size(), 1u);
  const UserBuildManagerEntry& entry = v.user_builds().entries.at({0, 0});
  EXPECT_EQ(entry.pos, (ChunkPos{0, 0}));
  EXPECT_EQ(entry.origin, origin);
  EXPECT_EQ(entry.handle.path(), "builds/40000000/80d00000.ub.ron");
  v.app.assets().wait_idle();
  ASSERT_NE(v.app.assets().get(entry.handle), nullptr);
  // The loaded text starts with a newline and ends each row with one, so the expected string is
  // built the same way.
  std::string first_tiles = "\n";
  for (const std::string& row : first) first_tiles += row + "\n";
  EXPECT_EQ(v.app.assets().get(entry.handle)->tiles, first_tiles);

  // Once the entry goes, nothing holds the file any more: a new request reads
  // it again and sees the edit.
  write_file(file, user_build_file(second));
  // This also ends the life of the entry reference above, so the new handle is looked up afresh
  // below.
  v.user_builds().entries.clear();
  capture([&] { request_user_build(v.app.assets(), v.user_builds(), chunk); });
  v.app.assets().wait_idle();
  const UserBuildData* data = v.app.assets().get(v.user_builds().entries.at({0, 0}).handle);
  ASSERT_NE(data, nullptr);
  // Skips the leading newline and takes the first row, the one the edit changed.
  EXPECT_EQ(data->tiles.substr(1, 16), std::string(16, '#'));
}

TEST(SpawnUserBuilds, ACameraPropsChangeDropsEveryRequest) {
  const WindowChunk target = user_build_chunks().front();
  Viewer v;
  write_file(v.assets.path() / user_build_path(target.origin), user_build_file(staircase_picture()));
  capture([&] {
    v.runner.startup();
    v.runner.frame(frame_time);
  });
  // Keeps the loads unfinished, so the requests are still open when the key press changes the
  // props.
  ReaderHold hold(v.app.assets());
  capture([&] { v.runner.frame(frame_time); });  // requests
  ASSERT_EQ(v.user_builds().entries.size(), user_build_chunks().size());
  const CameraProps old_props = v.props();

  const Output jump = capture([&] { v.runner.frame(frame_time, {engine::key_down(engine::keys::i)}); });
  // Makes sure the key really moved the origin; otherwise the checks below would say nothing about
  // a change of props.
  ASSERT_NE(v.props().origin_y, old_props.origin_y);
  EXPECT_EQ(count_lines(jump.out, reset_line), 1);
  EXPECT_TRUE(v.user_builds().entries.empty());
  EXPECT_EQ(v.overlay(), "160 chunks, 0 pending ubs");

  // The file was there all along; its dropped request must not place it.
  const Output later = capture([&] {
    hold.release();
    v.runner.frame(frame_time, {engine::key_up(engine::keys::i)});
    v.app.assets().wait_idle();
    v.runner.frame(frame_time);
  });
  const std::string old_name = hex8(target.origin.x) + "," + hex8(target.origin.y);
  EXPECT_EQ(count_containing(jump.out + later.out, old_name), 0) << "a dropped request came back";
  // Compares world origins, not chunk positions: after the jump the same position covers other
  // tiles, and the old picture must not land there.
  for (const ChunkComponent& c : v.chunks()) EXPECT_NE(c.origin, target.origin);
  expect_consistent_world(v, "after the jump");
}

}  // namespace
