#pragma once
// The whole-chunk pipeline: a 20 x 20 cave at the chunk's world origin,
// dressed to 18 x 18 and covered to 16 x 16, then classified by its rows of
// solid tiles; a flat floor with open space above becomes a point of interest.
#include <cstdint>
#include <span>

#include "base/isa.h"
#include "world/chunk.h"
#include "world/chunk_kind.h"

inline constexpr std::uint32_t chunk_margin = 2;  // used up by the two refinement passes
inline constexpr std::uint32_t chunk_cave_tiles = chunk_tiles + 2 * chunk_margin;

using ChunkTiles = std::span<Mineral, chunk_tiles * chunk_tiles>;

// Writes the chunk's 16 x 16 cave tiles (row-major, row 0 at the bottom)
// before any point-of-interest rebuild and returns the kind they make. The
// chunk's tile (i, j) is world tile (origin_x + 2 + i, origin_y + 2 + j).
// Allocates nothing once the calling thread has generated a chunk.
ChunkKind generate_cave_tiles(std::uint32_t origin_x, std::uint32_t origin_y, ChunkTiles out, Isa isa = best_isa());

// The kind of a chunk from its rows of solid flags (bit i of rows[j] for tile
// (i, j)): Poi, Solid, Open or Mixed by the row scores.
ChunkKind kind_from_solid_rows(std::span<const std::uint16_t, chunk_tiles> rows);
// The same from the tiles themselves.
ChunkKind classify_chunk(std::span<const Mineral, chunk_tiles * chunk_tiles> tiles);

struct GeneratedChunk {
  ChunkKind kind;
  ChunkSource source;  // a Cave, or a Poi built from it
};

GeneratedChunk generate_chunk(std::uint32_t origin_x, std::uint32_t origin_y, Isa isa = best_isa());
