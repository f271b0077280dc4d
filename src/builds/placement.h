#pragma once
// The placement decision: every fresh Poi, Open or Solid chunk is looked at
// once and either replaced by a fixed Build (by a roll of its world origin)
// or asked for a hand-drawn user build, "builds/<hex8 x>/<hex8 y>.ub.ron" in
// the assets folder, which replaces the chunk once the file has loaded. The
// viewer's systems (viewer/placement_systems.h) and the map tools decide
// through the same functions.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

// The value of exactly 8 lowercase hexadecimal digits, as hex8 writes them;
// nothing for any other text ("8000000", "8000000A", "+0000001").
std::optional<std::uint32_t> hex8_value(std::string_view text);

// "builds/<hex8 x>/<hex8 y>.ub.ron", relative to the assets folder.
std::string user_build_path(WorldTile origin);

// The chunk origin whose user build file this is, from the names of its
// folder under "builds/" and of the file: ("40000010", "80d00000.ub.ron")
// gives (0x40000010, 0x80d00000); any name user_build_path does not make
// gives nothing.
std::optional<WorldTile> user_build_origin(std::string_view folder, std::string_view file);

// One number per chunk origin, x then y, for sets and ordered maps of user builds.
inline std::uint64_t user_build_key(WorldTile origin) { return std::uint64_t{origin.x} << 32 | origin.y; }
inline WorldTile user_build_key_origin(std::uint64_t key) {
  return {static_cast<std::uint32_t>(key >> 32), static_cast<std::uint32_t>(key)};
}

// Why a loaded picture cannot be placed: "expected 256 tile characters, found 250".
std::string tile_count_message(std::size_t found);
