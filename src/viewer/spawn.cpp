#include "spawn.h"

#include <array>
#include <span>
#include <utility>
#include <vector>

#include "mineral.h"

namespace {

constexpr std::uint32_t side = 16;      // tiles per chunk side
constexpr float tile_pixels = 16.0f;    // tile and grid cell size

float hue_of(std::uint32_t world_coord) { return static_cast<float>(tint_hue(world_coord)); }

}  // namespace

engine::Color solid_tint(WorldTile origin) { return engine::Color::hsla(hue_of(origin.y), 0.6f, 0.4f, 1.0f); }

engine::Color open_tint(WorldTile origin) { return engine::Color::hsla(hue_of(origin.x), 1.0f, 0.5f, 1.0f); }

void spawn_chunk(engine::Commands& commands, engine::AssetServer& assets, const ChunkComponent& chunk,
                 ChunkSource source) {
  const engine::Color solid_color = solid_tint(chunk.origin);
  const engine::Color open_color = open_tint(chunk.origin);

  const engine::Entity tilemap = commands.reserve();
  std::vector<engine::Tile> tiles;
  tiles.reserve(side * side);
  for (std::uint32_t x = 0; x < side; ++x) {
    for (std::uint32_t y = 0; y < side; ++y) {
      const MineralInfo& info = mineral_info(source->at_rel(x, y));
      tiles.push_back(engine::Tile{engine::TilePos{x, y}, tilemap, info.atlas_index,
                                   info.solid ? solid_color : open_color, true, 0});
    }
  }
  std::array<engine::Entity, side * side> ids;
  commands.spawn_children(tilemap, std::move(tiles), std::span<engine::Entity>(ids));
  engine::TileStorage storage(side, side);
  // Spawned column by column (x outer), stored row by row.
  for (std::uint32_t k = 0; k < side * side; ++k) storage.set(engine::TilePos{k / side, k % side}, ids[k]);

  engine::Tilemap map;
  map.width = side;
  map.height = side;
  map.tile_size = engine::Vec2{tile_pixels, tile_pixels};
  map.grid_size = engine::Vec2{tile_pixels, tile_pixels};
  map.spacing = engine::Vec2{0.0f, 0.0f};
  map.texture = assets.load<engine::Image>(atlas_path);
  map.storage = std::move(storage);

  engine::Transform transform;
  // Multiples of 256 stay exact in single precision far beyond the reachable
  // positions, so neighbouring chunks always meet without a seam.
  transform.translation = engine::Vec3{static_cast<float>(chunk.pos.x) * tile_pixels * tile_pixels,
                                       static_cast<float>(chunk.pos.y) * tile_pixels * tile_pixels, 0.0f};

  commands.insert(tilemap, std::move(map), transform, engine::Visibility{}, ChunkComponent(chunk));
}
