/*
 * Gives tests a temporary folder and reads the state of a headless viewer back out of its world.
 * The readers run a component query and keep what its callback saw: a pointer for the camera and
 * projection, copies for the chunks and the overlay text. They run no frames themselves, so a test
 * runs its frames first and then reads. expect_consistent_world compares the chunk entities with
 * CameraProps and ChunkManager and reports mismatches under the caller's label.
 */
#include "viewer.h"

#include <unistd.h>

#include <atomic>
#include <sstream>
#include <unordered_set>

#include "viewer/debug_overlay.h"

namespace quorven_test {

TempDir::TempDir() {
  static std::atomic<int> counter{0};
  // The process id keeps test processes running side by side apart, and the counter keeps folders
  // within one process apart: process 4711 makes quorven-app-test-4711-0, then
  // quorven-app-test-4711-1.
  path_ = std::filesystem::temp_directory_path() /
          ("quorven-app-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  // With an error_code a failed removal does not throw; an exception leaving a destructor would
  // end the test program.
  std::filesystem::remove_all(path_, ec);
}

engine::Transform& Viewer::camera() {
  engine::Transform* found = nullptr;
  engine::Query<engine::Camera2d, engine::Transform>(world()).each(
      [&](engine::Entity, engine::Camera2d&, engine::Transform& t) { found = &t; });
  if (!found) ADD_FAILURE() << "no camera";
  return *found;
}

engine::OrthographicProjection& Viewer::projection() {
  engine::OrthographicProjection* found = nullptr;
  engine::Query<engine::Camera2d, engine::OrthographicProjection>(world()).each(
      [&](engine::Entity, engine::Camera2d&, engine::OrthographicProjection& p) { found = &p; });
  if (!found) ADD_FAILURE() << "no camera";
  return *found;
}

std::vector<ChunkComponent> Viewer::chunks() {
  std::vector<ChunkComponent> out;
  engine::Query<ChunkComponent>(world()).each([&](engine::Entity, ChunkComponent& c) { out.push_back(c); });
  return out;
}

engine::Entity Viewer::chunk_entity(ChunkPos pos) {
  engine::Entity found = engine::null_entity;
  engine::Query<ChunkComponent>(world()).each([&](engine::Entity e, ChunkComponent& c) {
    if (c.pos == pos) found = e;
  });
  return found;
}

std::string Viewer::overlay() {
  std::string text;
  engine::Query<DebugComponent, engine::Text>(world()).each(
      [&](engine::Entity, DebugComponent&, engine::Text& t) { text = t.sections.at(0).value; });
  return text;
}

std::vector<std::uint32_t> chunk_textures(engine::World& world, engine::Entity chunk) {
  std::vector<std::uint32_t> out;
  const engine::Tilemap* map = world.get<engine::Tilemap>(chunk);
  if (!map) return out;
  for (std::uint32_t y = 0; y < map->height; ++y) {
    for (std::uint32_t x = 0; x < map->width; ++x) {
      // A position without a Tile still gets an entry, UINT32_MAX, so tile (x, y) stays at index y
      // * width + x: with width 16, tile (3, 2) is entry 35.
      const engine::Tile* tile = world.get<engine::Tile>(map->storage.get({x, y}));
      out.push_back(tile ? tile->texture_index : UINT32_MAX);
    }
  }
  return out;
}

int count_lines(const std::string& text, const std::string& line) {
  std::istringstream in(text);
  int n = 0;
  // getline drops the line feed, and a last line that has none is counted as well.
  for (std::string l; std::getline(in, l);) n += l == line ? 1 : 0;
  return n;
}

void expect_consistent_world(Viewer& viewer, const std::string& when) {
  const CameraProps props = viewer.props();
  const ChunkManager& manager = viewer.manager();
  std::unordered_set<ChunkPos, ChunkPosHash> seen;
  engine::Query<ChunkComponent, engine::Transform>(viewer.world())
      .each([&](engine::Entity, ChunkComponent& c, engine::Transform& t) {
        EXPECT_TRUE(seen.insert(c.pos).second) << when << ": two chunks at (" << c.pos.x << ", " << c.pos.y << ")";
        EXPECT_TRUE(manager.chunks.contains(c.pos))
            << when << ": chunk (" << c.pos.x << ", " << c.pos.y << ") is not registered";
        const auto expected = chunk_origin(props.origin_x, props.origin_y, c.pos);
        // Testing expected first makes a pos without an origin fail here instead of being
        // dereferenced.
        EXPECT_TRUE(expected && *expected == c.origin)
            << when << ": chunk (" << c.pos.x << ", " << c.pos.y << ") has origin (" << c.origin.x << ", " << c.origin.y
            << ") from another anchor";
        // A chunk at pos (-2, 3) must sit at (-512, 768).
        EXPECT_EQ(t.translation.x, 256.0f * c.pos.x) << when;
        EXPECT_EQ(t.translation.y, 256.0f * c.pos.y) << when;
      });
}

}  // namespace quorven_test
