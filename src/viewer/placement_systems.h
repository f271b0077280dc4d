#pragma once
// The viewer's side of build placement: the two systems that act on the
// placement decision (builds/placement.h) for the chunks streaming spawns,
// and the user build requests they make through the asset server.
#include <cstdint>
#include <string>

#include "engine/app.h"
#include "viewer/registry.h"

// What became of a chunk's user build file, carried by every chunk that
// spawn_user_builds settled: the picture placed, no such file, or a file that
// could not be used (reason: the reader's words, with line and column).
struct UserBuildOutcome {
  enum Kind : std::uint8_t { loaded, missing, failed } kind = loaded;
  std::string reason;
};

// Prints "user asset at <x>,<y>?", asks the asset server for the chunk's user
// build file, records the request under the chunk's position (replacing and
// releasing an earlier one) and marks the chunk Pending. A folder, pipe or
// device in the file's place is not read: the request fails at once.
void request_user_build(engine::AssetServer& assets, UserBuildManager& user_builds, ChunkComponent& chunk);

// Every frame: each Poi, Open or Solid chunk is replaced by its Build or gets
// its user build requested, so it is visited once. The name tells only half:
// the user build requests start here too, since both follow from the one
// placement decision.
void spawn_builds(engine::Commands& commands, engine::AssetServer& assets, engine::Query<ChunkComponent> chunks,
                  engine::ResMut<UserBuildManager> user_builds);

// Every frame: resolves the requests whose file has loaded or failed against
// the chunk at their position. A loaded picture replaces the chunk ("Found an
// asset for <x>,<y>,"); a failed load, or a picture that does not hold 16 x 16
// tiles, leaves the generated tiles ("No asset at <x>,<y>,"). Either way the
// chunk is Settled, carries its UserBuildOutcome, and the request goes. A
// request whose chunk is gone waits. A file that is not there is no news and
// goes unmentioned on standard error; one that cannot be used gets its line.
void spawn_user_builds(engine::Commands& commands, engine::AssetServer& assets,
                       engine::ResMut<UserBuildManager> user_builds, engine::Query<ChunkComponent> chunks);
