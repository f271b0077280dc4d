#pragma once
// The one way a chunk source becomes something on screen: a 16 x 16 tilemap
// entity of tinted atlas pictures at the chunk's pixel position, with one
// child entity per tile, carrying a copy of the chunk's component.
#include "builds/tint.h"
#include "engine/app.h"
#include "engine/render.h"
#include "viewer/registry.h"
#include "world/chunk.h"

// Queues the tilemap and its 256 tiles; they exist once the commands are
// applied. Consumes the source and returns the tilemap's (reserved) id.
engine::Entity spawn_chunk(engine::Commands& commands, engine::AssetServer& assets, const ChunkComponent& chunk,
                           ChunkSource source);
