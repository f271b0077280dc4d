#pragma once
// The one way a chunk source becomes something on screen: a 16 x 16 tilemap
// entity of tinted atlas pictures at the chunk's pixel position, with one
// child entity per tile, carrying a copy of the chunk's component.
#include "chunk.h"
#include "engine/app.h"
#include "engine/render.h"
#include "registry.h"

inline constexpr const char* atlas_path = "atlas.png";

// The tints of a chunk's tiles, from its world origin: solid matter changes
// hue every 4096 tiles of world height, open tiles every 4096 of width.
inline constexpr std::uint32_t tint_hues = 360;
inline constexpr std::uint32_t tint_band_shift = 12;
// The hue in whole degrees that a world coordinate's band of 4096 gives.
constexpr std::uint32_t tint_hue(std::uint32_t world_coord) { return (world_coord >> tint_band_shift) % tint_hues; }
engine::Color solid_tint(WorldTile origin);
engine::Color open_tint(WorldTile origin);

// Queues the tilemap and its 256 tiles; they exist once the commands are
// applied. Consumes the source.
void spawn_chunk(engine::Commands& commands, engine::AssetServer& assets, const ChunkComponent& chunk,
                 ChunkSource source);
