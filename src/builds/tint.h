#pragma once
// How a chunk looks: its tiles are pictures of the atlas, tinted by the
// chunk's world origin. Solid matter changes hue every 4096 tiles of world
// height, open tiles every 4096 of width. The viewer and every export take
// their colours from here.
#include <cstdint>

#include "engine/render.h"
#include "world/chunk.h"

inline constexpr const char* atlas_path = "atlas.png";

inline constexpr std::uint32_t tint_hues = 360;
inline constexpr std::uint32_t tint_band_shift = 12;
// The hue in whole degrees that a world coordinate's band of 4096 gives.
constexpr std::uint32_t tint_hue(std::uint32_t world_coord) { return (world_coord >> tint_band_shift) % tint_hues; }
engine::Color solid_tint(WorldTile origin);
engine::Color open_tint(WorldTile origin);
