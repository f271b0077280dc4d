/*
 * Turns one origin coordinate into an opaque colour: 8192 gives hue 2, and band 360 wraps to 0.
 */
#include "builds/tint.h"

namespace {

float hue_of(std::uint32_t world_coord) { return static_cast<float>(tint_hue(world_coord)); }

}  // namespace

engine::Color solid_tint(WorldTile origin) { return engine::Color::hsla(hue_of(origin.y), 0.6f, 0.4f, 1.0f); }

engine::Color open_tint(WorldTile origin) { return engine::Color::hsla(hue_of(origin.x), 1.0f, 0.5f, 1.0f); }
