/*
 * Checks what spawning one chunk leaves in the world: a tilemap entity with 256 child tiles, whose
 * texture and tint follow the chunk source. The fixture queues the spawn, applies the commands and
 * finds the new entity by its chunk position. The source is a test double that reports how often
 * it was read and when it was destroyed. Tints and the failure on an unknown mineral are tested
 * apart from the fixture.
 */
#include "viewer/spawn.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "engine/app.h"
#include "engine/render.h"
#include "viewer.h"
#include "world/mineral.h"

namespace {

using namespace engine;
using quorven_test::TempDir;

// A source whose tiles come from a function, counting how often it is asked.
class FnChunk final : public Chunk {
 public:
  // Both pointers may be null, which turns that report off. Otherwise their targets must outlive
  // the chunk, because the destructor still writes through one of them.
  FnChunk(std::function<Mineral(std::uint32_t, std::uint32_t)> fn, int* asked, bool* released)
      : fn_(std::move(fn)), asked_(asked), released_(released) {}
  ~FnChunk() override {
    if (released_) *released_ = true;
  }
  Mineral at_rel(std::uint32_t x, std::uint32_t y) const override {
    // The method is const, but the counter lives outside the object, so it can still be raised.
    if (asked_) ++*asked_;
    return fn_(x, y);
  }

 private:
  std::function<Mineral(std::uint32_t, std::uint32_t)> fn_;
  int* asked_;
  bool* released_;
};

// A mix of solid and open kinds that depends on both coordinates.
Mineral pattern(std::uint32_t x, std::uint32_t y) {
  // The factors 3 and 5 differ, so swapped axes show up: (1, 0) gives index 3, gfull, while (0, 1)
  // gives index 5, resource8.
  const Mineral kinds[] = {minerals::empty, minerals::rock0,     minerals::bwall, minerals::gfull,
                           minerals::bplat, minerals::resource8, minerals::oob,   minerals::empty_dressed};
  return kinds[(x * 3 + y * 5) % 8];
}

class SpawnChunkTest : public ::testing::Test {
 protected:
  // Declaration order matters: the app needs the folder's path when it is built, and it is
  // destroyed before the folder object.
  TempDir assets;
  App app{assets.path()};
  World& world = app.world();

  Entity spawn(const ChunkComponent& c, std::function<Mineral(std::uint32_t, std::uint32_t)> fn, int* asked = nullptr,
               bool* released = nullptr) {
    // Spawning only queues commands, so the query below finds the chunk only after apply(). The
    // result is null_entity if no chunk has this position, and callers should use a position once
    // per test.
    spawn_chunk(app.commands(), app.assets(), c, std::make_unique<FnChunk>(std::move(fn), asked, released));
    app.commands().apply();
    Entity found = null_entity;
    Query<ChunkComponent>(world).each([&](Entity e, ChunkComponent& got) {
      if (got.pos == c.pos) found = e;
    });
    return found;
  }
};

TEST_F(SpawnChunkTest, OneTilemapWith256ChildTilesFromTheSource) {
  const ChunkComponent c{{3, -2}, {0x12345000, 0x00abc000}, ChunkKind::Solid};
  int asked = 0;
  bool released = false;
  // Counted as a difference, so that entities the app may already own do not matter.
  const std::size_t before = world.entity_count();
  const Entity map_entity = spawn(c, pattern, &asked, &released);
  ASSERT_FALSE(map_entity.is_null());
  // One read per tile. A second pass over the source would show here as 512.
  EXPECT_EQ(asked, 256);
  EXPECT_TRUE(released) << "the source is consumed";
  // One tilemap entity and its 256 tiles.
  EXPECT_EQ(world.entity_count() - before, 257u);

  const ChunkComponent* copy = world.get<ChunkComponent>(map_entity);
  EXPECT_EQ(copy->pos, c.pos);
  EXPECT_EQ(copy->origin, c.origin);
  EXPECT_EQ(copy->kind, ChunkKind::Solid);

  const Transform* t = world.get<Transform>(map_entity);
  // The translation is 256 pixels per chunk: 3 * 256 and -2 * 256.
  EXPECT_EQ(t->translation.x, 768.0f);
  EXPECT_EQ(t->translation.y, -512.0f);
  EXPECT_EQ(t->translation.z, 0.0f);
  EXPECT_TRUE(world.has<Visibility>(map_entity));

  const Tilemap* map = world.get<Tilemap>(map_entity);
  EXPECT_EQ(map->width, 16u);
  EXPECT_EQ(map->height, 16u);
  EXPECT_EQ(map->tile_size.x, 16.0f);
  EXPECT_EQ(map->grid_size.y, 16.0f);
  EXPECT_EQ(map->spacing.x, 0.0f);
  EXPECT_EQ(map->texture.path(), "atlas.png");
  EXPECT_EQ(world.get<Children>(map_entity)->entities.size(), 256u);

  const Color solid_color = solid_tint(c.origin);
  const Color open_color = open_tint(c.origin);
  // The colour check in the loop proves something only if the two tints differ. Here the open hue
  // is 0x12345 % 360 = 45 and the solid hue is 0xabc % 360 = 228.
  EXPECT_NE(solid_color, open_color);
  for (std::uint32_t x = 0; x < 16; ++x) {
    for (std::uint32_t y = 0; y < 16; ++y) {
      // The storage is addressed by tile position, so this also proves that each slot holds the
      // tile with that very position and that its parent link points back to the map.
      const Entity tile_entity = map->storage.get({x, y});
      const Tile* tile = world.get<Tile>(tile_entity);
      ASSERT_NE(tile, nullptr) << x << "," << y;
      const Mineral m = pattern(x, y);
      EXPECT_EQ(tile->pos.x, x);
      EXPECT_EQ(tile->pos.y, y);
      EXPECT_EQ(tile->tilemap, map_entity);
      EXPECT_EQ(tile->texture_index, atlas_index(m)) << x << "," << y;
      EXPECT_EQ(tile->color, solid(m) ? solid_color : open_color) << x << "," << y;
      EXPECT_TRUE(tile->visible);
      EXPECT_EQ(tile->flip, 0);
      EXPECT_EQ(world.get<Parent>(tile_entity)->entity, map_entity);
    }
  }
}

TEST_F(SpawnChunkTest, RemovingTheTilemapTakesItsTiles) {
  const std::size_t before = world.entity_count();
  const Entity map_entity = spawn(ChunkComponent{{0, 0}, {0, 0}, ChunkKind::Mixed}, pattern);
  app.commands().despawn_recursive(map_entity);
  app.commands().apply();
  // Back to the count from before the spawn, so no tile is left without its tilemap.
  EXPECT_EQ(world.entity_count(), before);
}

TEST_F(SpawnChunkTest, NeighbouringChunksAre256PixelsApart) {
  const Entity a = spawn(ChunkComponent{{0, 0}, {0, 0}, ChunkKind::Mixed}, pattern);
  const Entity b = spawn(ChunkComponent{{-1, -1}, {0, 0}, ChunkKind::Mixed}, pattern);
  EXPECT_EQ(world.get<Transform>(a)->translation.x, 0.0f);
  EXPECT_EQ(world.get<Transform>(b)->translation.x, -256.0f);
  EXPECT_EQ(world.get<Transform>(b)->translation.y, -256.0f);
}

// The hue is (tile >> 12) % 360, with x used for open tiles and y for solid ones. For example,
// 0xFFFFFFFF >> 12 is 1048575, which gives hue 255, and 0x80D00000 gives hue 216.
TEST(ChunkTints, HueStepsEvery4096TilesAndWrapsAfter359) {
  auto open_hue = [](std::uint32_t x) { return open_tint(WorldTile{x, 0}); };
  auto solid_hue = [](std::uint32_t y) { return solid_tint(WorldTile{0, y}); };
  EXPECT_EQ(open_hue(0), Color::hsla(0.0f, 1.0f, 0.5f, 1.0f));
  EXPECT_EQ(open_hue(4095), open_hue(0)) << "same band";
  EXPECT_EQ(open_hue(4096), Color::hsla(1.0f, 1.0f, 0.5f, 1.0f));
  EXPECT_EQ(open_hue(359u * 4096u), Color::hsla(359.0f, 1.0f, 0.5f, 1.0f));
  EXPECT_EQ(open_hue(360u * 4096u), open_hue(0));
  EXPECT_EQ(open_hue(0xFFFFFFFFu), Color::hsla(float((0xFFFFFFFFu >> 12) % 360u), 1.0f, 0.5f, 1.0f));
  EXPECT_EQ(solid_hue(0x80D00000u), Color::hsla(float((0x80D00000u >> 12) % 360u), 0.6f, 0.4f, 1.0f));
  // Each tint follows its own axis only.
  EXPECT_EQ(open_tint(WorldTile{4096, 0}), open_tint(WorldTile{4096, 0x7FFFFFFF}));
  EXPECT_EQ(solid_tint(WorldTile{0, 4096}), solid_tint(WorldTile{0x7FFFFFFF, 4096}));
}

TEST(SpawnChunkDeath, AMineralOutsideTheTableStopsTheProcess) {
  // This style runs the test binary again for the dying statement instead of going on in a plain
  // fork, which matters when other threads may be running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Index 57 is the first one past a table of 57 entries. The text is matched against what the
  // dying process writes on standard error.
  EXPECT_DEATH(
      {
        // The dying process cannot clean up after itself, so it makes no folder.
        App app(std::filesystem::temp_directory_path() / "quorven-no-assets");
        spawn_chunk(
            app.commands(), app.assets(), ChunkComponent{},
            std::make_unique<FnChunk>([](std::uint32_t, std::uint32_t) { return Mineral{57}; }, nullptr, nullptr));
      },
      "index out of bounds: the len is 57 but the index is 57");
}

}  // namespace
