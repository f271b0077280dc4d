#pragma once
// The user builds of chunks in view are read again: all of them on F5, and
// by themselves those whose files the watcher of the builds folder reports
// changed (viewer/builds_watch.h). Every such chunk that asked for its user
// build (waiting or settled) goes back to its generated tiles and asks anew,
// with the usual console lines, so a file saved since is placed, a deleted
// one gives the generated chunk back and a new one appears. Chunks out of
// view are left as they are.
#include <vector>

#include "engine/app.h"
#include "engine/render.h"
#include "viewer/builds_watch.h"
#include "viewer/registry.h"
#include "viewer/streaming.h"

// Every frame, before build placement: on F5 or a reported change,
// regenerates the chunks in view concerned whose user build was asked for and
// drops their requests, so that the next request reads the file again.
void reload_user_builds(engine::Commands& commands, engine::AssetServer& assets, engine::Res<engine::Keyboard> keyboard,
                        engine::Res<UserBuildsWatch> watch, engine::Res<engine::PrimaryWindow> window,
                        engine::ResMut<UserBuildManager> user_builds, engine::ResMut<ChunkGenerator> generator,
                        engine::World& world);

struct RenewedChunk {
  engine::Entity entity;
  ChunkPos pos;
  WorldTile origin;
};
// Regenerates those chunks that ask for a user build and spawns them fresh
// in place of their entities, dropping their requests: placement then asks
// for their files anew. F5 and the watcher do this for the chunks in view,
// edit mode for a chunk it gives back to its file.
void renew_user_build_chunks(engine::Commands& commands, engine::AssetServer& assets, UserBuildManager& user_builds,
                             ChunkGenerator& gen, const std::vector<RenewedChunk>& candidates);
