#pragma once
// Build placement: every fresh Poi, Open or Solid chunk is looked at once and
// either replaced by a fixed Build (by a roll of its world origin) or asked
// for a hand-drawn user build, "builds/<hex8 x>/<hex8 y>.ub.ron" in the assets
// folder, which replaces the chunk once the file has loaded.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "chunk_kind.h"
#include "engine/app.h"
#include "registry.h"
#include "userbuild.h"

// User builds and builds made here are whole chunks.
inline constexpr std::uint32_t placed_build_side = 16;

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

// The asset loader of "ub.ron" files: the reader's error, with its line and
// column, becomes the load error.
engine::LoadResult<UserBuildData> load_user_build_data(std::span<const std::byte> bytes);

// A chunk's user build file read directly, without the asset server, as the
// tools do: missing, placeable (build set), or refused (error set, with line
// and column for a reader error).
struct UserBuildFile {
  bool missing = false;
  std::unique_ptr<UserBuild> build;
  engine::LoadError error;
};
UserBuildFile read_user_build_file(const std::filesystem::path& assets_folder, WorldTile origin);

// Prints "user asset at <x>,<y>?", asks the asset server for the chunk's user
// build file, records the request under the chunk's position (replacing and
// releasing an earlier one) and marks the chunk Pending. A folder, pipe or
// device in the file's place is not read: the request fails at once.
void request_user_build(engine::AssetServer& assets, UserBuildManager& user_builds, ChunkComponent& chunk);

// Every frame: each Poi, Open or Solid chunk is replaced by its Build or gets
// its user build requested, so it is visited once.
void spawn_builds(engine::Commands& commands, engine::AssetServer& assets, engine::Query<ChunkComponent> chunks,
                  engine::ResMut<UserBuildManager> user_builds);

// Every frame: resolves the requests whose file has loaded or failed against
// the chunk at their position. A loaded picture replaces the chunk ("Found an
// asset for <x>,<y>,"); a failed load, or a picture that does not hold 16 x 16
// tiles, leaves the generated tiles ("No asset at <x>,<y>,"). Either way the
// chunk is Settled and the request goes. A request whose chunk is gone waits.
void spawn_user_builds(engine::Commands& commands, engine::AssetServer& assets,
                       engine::ResMut<UserBuildManager> user_builds, engine::Query<ChunkComponent> chunks);
