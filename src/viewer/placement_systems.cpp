#include "viewer/placement_systems.h"

#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>

#include "builds/build.h"
#include "builds/placement.h"
#include "builds/user_build_file.h"
#include "viewer/console.h"
#include "viewer/spawn.h"

namespace {

std::string xy(WorldTile origin) { return hex8(origin.x) + "," + hex8(origin.y); }

// How one request is settled this frame.
struct Resolution {
  std::unique_ptr<UserBuild> build;  // null: the chunk keeps its generated tiles
  std::string complaint;             // for stderr when a loaded picture is unusable
  UserBuildOutcome outcome;
};

}  // namespace

void request_user_build(engine::AssetServer& assets, UserBuildManager& user_builds, ChunkComponent& chunk) {
  console_line("user asset at " + xy(chunk.origin) + "?");
  const std::string path = user_build_path(chunk.origin);
  // The new handle is taken before the old entry lets go of its own, so a
  // value that is already loaded for this path is reused, not read again.
  engine::Handle<UserBuildData> handle = assets.load<UserBuildData>(path);
  user_builds.entries.insert_or_assign(chunk.pos, UserBuildManagerEntry{std::move(handle), chunk.pos, chunk.origin});
  chunk.kind = ChunkKind::Pending;
}

void spawn_builds(engine::Commands& commands, engine::AssetServer& assets, engine::Query<ChunkComponent> chunks,
                  engine::ResMut<UserBuildManager> user_builds) {
  chunks.each([&](engine::Entity entity, ChunkComponent& chunk) {
    switch (placement_for(chunk.kind, chunk.origin)) {
      case Placement::Keep: return;
      case Placement::Build:
        commands.despawn_recursive(entity);
        spawn_chunk(commands, assets, ChunkComponent{chunk.pos, chunk.origin, ChunkKind::Settled},
                    std::make_unique<Build>(chunk.pos.x, chunk.pos.y, chunk_tiles, chunk_tiles, chunk.kind));
        return;
      case Placement::UserBuild: request_user_build(assets, user_builds.write(), chunk); return;
    }
  });
}

void spawn_user_builds(engine::Commands& commands, engine::AssetServer& assets,
                       engine::ResMut<UserBuildManager> user_builds, engine::Query<ChunkComponent> chunks) {
  std::unordered_map<ChunkPos, Resolution, ChunkPosHash> ready;
  for (const auto& [pos, entry] : user_builds->entries) {
    if (const UserBuildData* data = assets.get(entry.handle)) {
      Outcome<std::unique_ptr<UserBuild>> decoded = decode_chunk_build(*data);
      if (auto* build = std::get_if<std::unique_ptr<UserBuild>>(&decoded)) {
        console_line("Found an asset for " + xy(entry.origin) + ",");
        ready.emplace(pos, Resolution{std::move(*build), {}, {UserBuildOutcome::loaded, {}}});
      } else {
        // A picture of the wrong size counts as a failed load: nothing to place.
        const Diagnostic& why = std::get<Diagnostic>(decoded);
        ready.emplace(
            pos, Resolution{nullptr, describe(entry.handle.path(), why), {UserBuildOutcome::failed, describe(why)}});
      }
    } else if (const engine::LoadFailure* failure = assets.failure(entry.handle)) {
      ready.emplace(pos, Resolution{nullptr,
                                    {},
                                    failure->missing
                                        ? UserBuildOutcome{UserBuildOutcome::missing, {}}
                                        : UserBuildOutcome{UserBuildOutcome::failed, describe(failure->diagnostic)}});
    }
  }
  if (ready.empty()) return;

  chunks.each([&](engine::Entity entity, ChunkComponent& chunk) {
    const auto it = ready.find(chunk.pos);
    if (it == ready.end()) return;
    Resolution& resolution = it->second;
    if (resolution.build) {
      commands.despawn_recursive(entity);
      const engine::Entity placed = spawn_chunk(
          commands, assets, ChunkComponent{chunk.pos, chunk.origin, ChunkKind::Settled}, std::move(resolution.build));
      commands.insert(placed, std::move(resolution.outcome));
    } else {
      if (!resolution.complaint.empty()) {
        std::fprintf(stderr, "%s\n", resolution.complaint.c_str());
        std::fflush(stderr);
      }
      console_line("No asset at " + xy(chunk.origin) + ",");
      chunk.kind = ChunkKind::Settled;
      commands.insert(entity, std::move(resolution.outcome));
    }
    user_builds.write().entries.erase(chunk.pos);
    // Settled once: a second chunk at the same position would be a broken
    // registry, and must not meet a build that has already been handed out.
    ready.erase(it);
  });
}
