#pragma once
// The placement decision: every fresh Poi, Open or Solid chunk is looked at
// once and either replaced by a fixed Build (by a roll of its world origin)
// or asked for a hand-drawn user build, "builds/<hex8 x>/<hex8 y>.ub.ron" in
// the assets folder, which replaces the chunk once the file has loaded. The
// viewer's systems (viewer/placement_systems.h) and the map tools decide
// through the same functions.
#include <cstddef>
#include <cstdint>
#include <string>

#include "world/chunk.h"
#include "world/chunk_kind.h"

// What build placement does with a chunk of this kind at this world origin.
// Depends on nothing else, so the viewer and the map tool always agree.
enum class Placement : std::uint8_t {
  Keep,       // Mixed, Pending and Settled chunks are never looked at
  Build,      // replaced by the fixed Build of its kind
  UserBuild,  // asks for its user build file
};
Placement placement_for(ChunkKind kind, WorldTile origin);

// 8 lowercase hexadecimal digits with leading zeros: 255 -> "000000ff".
std::string hex8(std::uint32_t value);

// "builds/<hex8 x>/<hex8 y>.ub.ron", relative to the assets folder.
std::string user_build_path(WorldTile origin);

// Why a loaded picture cannot be placed: "expected 256 tile characters, found 250".
std::string tile_count_message(std::size_t found);
