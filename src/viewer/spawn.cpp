/*
 * Builds a chunk's entities through queued commands: the tiles are read from the source, spawned
 * as children, and their ids gathered into the storage that the tilemap component then takes over.
 * The order matters, since the tiles need the parent's id and the storage needs theirs.
 */
#include "viewer/spawn.h"

#include <array>
#include <span>
#include <utility>
#include <vector>

#include "viewer/view_geometry.h"
#include "world/mineral.h"

engine::Entity spawn_chunk(engine::Commands& commands, engine::AssetServer& assets, const ChunkComponent& chunk,
                           ChunkSource source) {
  const engine::Color solid_color = solid_tint(chunk.origin);
  const engine::Color open_color = open_tint(chunk.origin);

  // Reserved ahead of its components because every tile records the tilemap it belongs to.
  const engine::Entity tilemap = commands.reserve();
  std::vector<engine::Tile> tiles;
  tiles.reserve(chunk_tiles * chunk_tiles);
  for (std::uint32_t x = 0; x < chunk_tiles; ++x) {
    for (std::uint32_t y = 0; y < chunk_tiles; ++y) {
      const MineralInfo& info = mineral_info(source->at_rel(x, y));
      tiles.push_back(engine::Tile{engine::TilePos{x, y}, tilemap, info.atlas_index,
                                   info.solid ? solid_color : open_color, true, 0});
    }
  }
  // Filled by spawn_children; ids[k] is taken to be the entity of the k-th tile pushed above. With
  // 16 tiles a side, k = 35 is column 2, row 3.
  std::array<engine::Entity, chunk_tiles * chunk_tiles> ids;
  commands.spawn_children(tilemap, std::move(tiles), std::span<engine::Entity>(ids));
  engine::TileStorage storage(chunk_tiles, chunk_tiles);
  // Spawned column by column (x outer), stored row by row.
  for (std::uint32_t k = 0; k < chunk_tiles * chunk_tiles; ++k)
    storage.set(engine::TilePos{k / chunk_tiles, k % chunk_tiles}, ids[k]);

  engine::Tilemap map;
  map.width = chunk_tiles;
  map.height = chunk_tiles;
  constexpr auto tile_side = static_cast<float>(tile_pixels);
  map.tile_size = engine::Vec2{tile_side, tile_side};
  map.grid_size = engine::Vec2{tile_side, tile_side};
  map.spacing = engine::Vec2{0.0f, 0.0f};
  map.texture = assets.load<engine::Image>(atlas_path);
  map.storage = std::move(storage);

  // The place on screen follows from the chunk position alone, not the world origin: position (2,
  // -1) goes to pixel (512, -256).
  engine::Transform transform;
  // Multiples of 256 stay exact in single precision far beyond the reachable
  // positions, so neighbouring chunks always meet without a seam.
  transform.translation = engine::Vec3{static_cast<float>(chunk.pos.x) * tile_side * tile_side,
                                       static_cast<float>(chunk.pos.y) * tile_side * tile_side, 0.0f};

  commands.insert(tilemap, std::move(map), transform, engine::Visibility{}, ChunkComponent(chunk));
  return tilemap;
}
