// F5 reads the user builds of the chunks in view again: run headless through
// the whole viewer with a temporary assets folder.
#include "viewer/reload.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <sstream>
#include <thread>

#include "engine/headless.h"
#include "placement_support.h"
#include "viewer.h"
#include "world/generate.h"
#include "world/mineral.h"

namespace {

using namespace engine;
using namespace placement_test;
using quorven_test::count_lines;
using quorven_test::frame_time;
using quorven_test::Viewer;

// With the camera at (0, 0), scale 1, in a 1280 x 720 window, camera x runs
// from -640 to 640 and y from -360 to 360. Chunk c covers 256 c - 8 to
// 256 c + 248, so columns -3 to 2 and rows -2 to 1 show.
bool in_view(ChunkPos p) { return p.x >= -3 && p.x <= 2 && p.y >= -2 && p.y <= 1; }

std::vector<std::uint32_t> generated_textures(WorldTile origin) {
  GeneratedChunk chunk = generate_chunk(origin.x, origin.y);
  std::vector<std::uint32_t> out;
  for (std::uint32_t y = 0; y < 16; ++y) {
    for (std::uint32_t x = 0; x < 16; ++x) out.push_back(atlas_index(chunk.source->at_rel(x, y)));
  }
  return out;
}

// Frames until every request of the frame before has been resolved.
Output settle(Viewer& v, std::initializer_list<KeyEvent> keys = {}) {
  return capture([&] {
    v.runner.frame(frame_time, keys);
    v.runner.frame(frame_time);
    v.app.assets().wait_idle();
    v.runner.frame(frame_time);
  });
}

// A viewer whose builds folder is not watched (as when the system watches
// nothing): F5 is then the only way a file is read again.
void stop_watching(Viewer& v) { v.world().resource<UserBuildsWatch>().watcher.reset(); }

// Frames a few milliseconds apart until `done`, for at most five seconds;
// what they printed.
template <class Done>
Output frames_until(Viewer& v, Done done) {
  return capture([&] {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done() && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      v.runner.frame(frame_time);
      v.app.assets().wait_idle();
    }
    // And a little longer, for anything that should not come.
    for (int i = 0; i < 20; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      v.runner.frame(frame_time);
      v.app.assets().wait_idle();
    }
  });
}

// The lines of text that name the chunk at origin, in order.
std::string lines_naming(const std::string& text, WorldTile origin) {
  const std::string xy = hex8(origin.x) + "," + hex8(origin.y);
  std::string out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.find(xy) != std::string::npos) out += line + "\n";
  }
  return out;
}

TEST(Reload, F5PlacesAddedAndEditedFilesAndGivesDeletedOnesTheirChunkBack) {
  const std::vector<WindowChunk> asking = user_build_chunks();
  std::vector<WindowChunk> shown;
  for (const WindowChunk& w : asking) {
    if (in_view(w.pos)) shown.push_back(w);
  }
  ASSERT_GE(shown.size(), 3u);
  const WindowChunk added = shown[0];
  const WindowChunk edited = shown[1];
  const WindowChunk deleted = shown[2];

  Viewer v;
  const auto file = [&](const WindowChunk& w) { return v.assets.path() / user_build_path(w.origin); };
  write_file(file(edited), user_build_file(staircase_picture()));
  write_file(file(deleted), user_build_file(staircase_picture()));
  capture([&] { v.runner.startup(); });
  stop_watching(v);
  settle(v);
  ASSERT_EQ(quorven_test::chunk_textures(v.world(), v.chunk_entity(edited.pos)), picture_textures(staircase_picture()));
  ASSERT_EQ(quorven_test::chunk_textures(v.world(), v.chunk_entity(added.pos)), generated_textures(added.origin));

  // Unwatched, nothing is read again without F5.
  std::vector<std::string> flipped = staircase_picture();
  std::reverse(flipped.begin(), flipped.end());
  write_file(file(added), user_build_file(staircase_picture()));
  write_file(file(edited), user_build_file(flipped));
  std::filesystem::remove(file(deleted));
  const Output idle = settle(v);
  EXPECT_EQ(idle.out, "");
  EXPECT_EQ(quorven_test::chunk_textures(v.world(), v.chunk_entity(added.pos)), generated_textures(added.origin));

  const Output reloaded = settle(v, {key_down(keys::f5), key_up(keys::f5)});
  EXPECT_EQ(quorven_test::chunk_textures(v.world(), v.chunk_entity(added.pos)), picture_textures(staircase_picture()));
  EXPECT_EQ(quorven_test::chunk_textures(v.world(), v.chunk_entity(edited.pos)), picture_textures(flipped));
  EXPECT_EQ(quorven_test::chunk_textures(v.world(), v.chunk_entity(deleted.pos)), generated_textures(deleted.origin));
  EXPECT_EQ(count_lines(reloaded.out, found_line(added.origin)), 1);
  EXPECT_EQ(count_lines(reloaded.out, found_line(edited.origin)), 1);
  EXPECT_EQ(count_lines(reloaded.out, no_asset_line(deleted.origin)), 1);
  // A file that is not there is no news on standard error.
  EXPECT_EQ(reloaded.err.find(user_build_path(deleted.origin)), std::string::npos) << reloaded.err;

  // Exactly the chunks in view that ask for a user build ask again, each once,
  // with the lines of any request; the others keep their entity.
  for (const WindowChunk& w : start_window()) {
    SCOPED_TRACE(hex8(w.origin.x) + "," + hex8(w.origin.y));
    const bool asks_again = w.placement == Placement::UserBuild && in_view(w.pos);
    EXPECT_EQ(count_lines(reloaded.out, request_line(w.origin)), asks_again ? 1 : 0);
  }
  EXPECT_TRUE(v.user_builds().entries.empty());
  EXPECT_EQ(v.overlay(), "160 chunks, 0 pending ubs");
  quorven_test::expect_consistent_world(v, "after F5");
}

TEST(Reload, LeavesBuildsMixedAndOutOfViewChunksAlone) {
  Viewer v;
  capture([&] { v.runner.startup(); });
  settle(v);
  std::map<std::pair<int, int>, Entity> before;
  for (const ChunkComponent& c : v.chunks()) before[{c.pos.x, c.pos.y}] = v.chunk_entity(c.pos);

  settle(v, {key_down(keys::f5), key_up(keys::f5)});
  for (const WindowChunk& w : start_window()) {
    SCOPED_TRACE(hex8(w.origin.x) + "," + hex8(w.origin.y));
    const bool renewed = w.placement == Placement::UserBuild && in_view(w.pos);
    EXPECT_EQ(v.chunk_entity(w.pos) != before.at({w.pos.x, w.pos.y}), renewed);
  }
  quorven_test::expect_consistent_world(v, "after F5");
}

TEST(Reload, AWaitingRequestIsAskedAgainAndResolvedOnce) {
  const std::vector<WindowChunk> asking = user_build_chunks();
  const auto target = std::find_if(asking.begin(), asking.end(), [](const WindowChunk& w) { return in_view(w.pos); });
  ASSERT_NE(target, asking.end());
  Viewer v;
  capture([&] {
    v.runner.startup();
    v.runner.frame(frame_time);
  });
  stop_watching(v);
  Output o;
  {
    ReaderHold hold(v.app.assets());
    o = capture([&] { v.runner.frame(frame_time); });  // requests, held back
    EXPECT_EQ(count_lines(o.out, request_line(target->origin)), 1);
    write_file(v.assets.path() / user_build_path(target->origin), user_build_file(staircase_picture()));
    o = capture([&] {
      v.runner.frame(frame_time, {key_down(keys::f5), key_up(keys::f5)});
      v.runner.frame(frame_time);
    });
  }
  o.out += capture([&] {
             v.app.assets().wait_idle();
             v.runner.frame(frame_time);
             v.runner.frame(frame_time);
           }).out;
  EXPECT_EQ(count_lines(o.out, request_line(target->origin)), 1);
  EXPECT_EQ(count_lines(o.out, found_line(target->origin)), 1);
  EXPECT_EQ(quorven_test::chunk_textures(v.world(), v.chunk_entity(target->pos)),
            picture_textures(staircase_picture()));
  EXPECT_TRUE(v.user_builds().entries.empty());
  quorven_test::expect_consistent_world(v, "after F5");
}

// A file saved beside the running viewer, however the editor saves it, is
// read again by itself: the chunk in view prints exactly the lines F5 prints
// for it, and a chunk out of view is not touched.
TEST(Reload, ASavedFileOfAChunkInViewPrintsWhatF5PrintsForIt) {
  const std::vector<WindowChunk> asking = user_build_chunks();
  const auto target = std::find_if(asking.begin(), asking.end(), [](const WindowChunk& w) { return in_view(w.pos); });
  const auto hidden = std::find_if(asking.begin(), asking.end(), [](const WindowChunk& w) { return !in_view(w.pos); });
  ASSERT_NE(target, asking.end());
  ASSERT_NE(hidden, asking.end());
  std::vector<std::string> flipped = staircase_picture();
  std::reverse(flipped.begin(), flipped.end());

  // What F5 prints for the target once its file is there, in a viewer that does not watch.
  std::string f5_lines;
  {
    Viewer v;
    capture([&] { v.runner.startup(); });
    stop_watching(v);
    settle(v);
    write_file(v.assets.path() / user_build_path(target->origin), user_build_file(staircase_picture()));
    f5_lines = lines_naming(settle(v, {key_down(keys::f5), key_up(keys::f5)}).out, target->origin);
    ASSERT_EQ(f5_lines, request_line(target->origin) + "\n" + found_line(target->origin) + "\n");
  }

  Viewer v;
  capture([&] { v.runner.startup(); });
  settle(v);
  const auto file = [&](const WindowChunk& w) { return v.assets.path() / user_build_path(w.origin); };
  const auto shows = [&](const std::vector<std::uint32_t>& textures) {
    return [&v, &target, textures] {
      return quorven_test::chunk_textures(v.world(), v.chunk_entity(target->pos)) == textures;
    };
  };
  const Entity hidden_entity = v.chunk_entity(hidden->pos);

  write_file(file(*target), user_build_file(staircase_picture()));
  write_file(file(*hidden), user_build_file(staircase_picture()));
  const Output created = frames_until(v, shows(picture_textures(staircase_picture())));
  EXPECT_EQ(created.out, f5_lines);
  EXPECT_EQ(v.chunk_entity(hidden->pos), hidden_entity);
  EXPECT_EQ(quorven_test::chunk_textures(v.world(), hidden_entity), generated_textures(hidden->origin));

  // Written aside and renamed over the old file.
  write_file(file(*target).string() + ".swp", user_build_file(flipped));
  std::filesystem::rename(file(*target).string() + ".swp", file(*target));
  const Output renamed = frames_until(v, shows(picture_textures(flipped)));
  EXPECT_EQ(renamed.out, request_line(target->origin) + "\n" + found_line(target->origin) + "\n");

  // Many writes in a row: read once.
  for (int i = 0; i < 20; ++i) write_file(file(*target), user_build_file(i % 2 ? staircase_picture() : flipped));
  const Output burst = frames_until(v, shows(picture_textures(staircase_picture())));
  EXPECT_EQ(burst.out, request_line(target->origin) + "\n" + found_line(target->origin) + "\n");

  std::filesystem::remove(file(*target));
  const Output removed = frames_until(v, shows(generated_textures(target->origin)));
  EXPECT_EQ(removed.out, request_line(target->origin) + "\n" + no_asset_line(target->origin) + "\n");
  EXPECT_EQ(removed.err, "");
  EXPECT_EQ(v.chunk_entity(hidden->pos), hidden_entity);
  EXPECT_TRUE(v.user_builds().entries.empty());
  quorven_test::expect_consistent_world(v, "after the watched changes");
}

}  // namespace
