#pragma once
// What a chunk of the map is, as a click on the map page tells it and
// /api/chunk answers it: its origin, the kind it was generated as, what build
// placement made of it and the user build file that stands or would stand
// in its place. The file is looked up in an index of the user builds folder,
// the same one the map tiles are drawn with, so the facts match the picture.
//
//   const ChunkFacts facts = chunk_facts({x, y}, *builds);
//   response.set_content(chunk_facts_json(facts), "application/json");
#include <cstdint>
#include <string>

#include "builds/placement.h"
#include "maps/build_index.h"
#include "world/chunk.h"
#include "world/chunk_kind.h"

// What became of the chunk's user build file.
enum class UserBuildFileState : std::uint8_t {
  NotAsked,  // placement does not ask for one: a fixed build, or a mixed chunk
  Missing,   // asked for, and there is none: drawing one replaces the chunk
  Placed,    // the file's picture replaces the chunk
  Refused,   // the file is there but cannot be placed (see complaint)
};

struct ChunkFacts {
  WorldTile tile;                     // the world tile asked about
  WorldTile origin;                   // of the chunk holding it
  ChunkKind kind = ChunkKind::Mixed;  // as generated: Poi, Open, Solid or Mixed
  Placement placement = Placement::Keep;
  std::string path;  // builds/<hex8 x>/<hex8 y>.ub.ron, relative to the assets folder
  UserBuildFileState file = UserBuildFileState::NotAsked;
  std::string complaint;  // why a refused file cannot be placed
};

// The facts of the chunk that holds world tile `tile`.
ChunkFacts chunk_facts(WorldTile tile, const BuildIndex& builds);

// One JSON object: {"tile":{"x":..,"y":..},"origin":{"x":..,"y":..,"hex":["40000000","80d00000"]},
// "kind":"poi"|"open"|"solid"|"mixed","kind_words":..,"placement":"generated"|"build"|"user build",
// "path":..,"file":"not asked"|"missing"|"placed"|"refused","complaint":..}.
std::string chunk_facts_json(const ChunkFacts& facts);
