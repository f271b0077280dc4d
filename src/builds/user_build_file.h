#pragma once
// User build files as the programs meet them: the asset loader of "ub.ron"
// files for the viewer's asset server, the decoding of a loaded picture into
// a chunk, and a direct read of a chunk's file for the tools.
//
//   assets.add_loader<UserBuildData>(user_build_data_extension, load_user_build_data);
//   Outcome<std::unique_ptr<UserBuild>> build = decode_chunk_build(data);
#include <cstddef>
#include <filesystem>
#include <memory>
#include <span>

#include "base/diagnostic.h"
#include "engine/builds_watcher.h"
#include "builds/userbuild.h"
#include "world/chunk.h"

// The asset loader: the reader's diagnostic, with its line and column, is the
// load failure.
Outcome<UserBuildData> load_user_build_data(std::span<const std::byte> bytes);

// A loaded picture as a whole chunk, or why it cannot be one ("expected 256
// tile characters, found 250"; no position: the count is the picture's).
Outcome<std::unique_ptr<UserBuild>> decode_chunk_build(const UserBuildData& data);

// A chunk's user build file read directly, without the asset server: missing,
// placeable (build set), or refused (error set, with line and column for a
// reader error).
struct UserBuildFile {
  bool missing = false;
  std::unique_ptr<UserBuild> build;
  Diagnostic error;
};
UserBuildFile read_user_build_file(const std::filesystem::path& assets_folder, WorldTile origin);

// The user builds folder of an assets folder watched; the keys it reports
// are user_build_key of the origins whose files came, changed or went.
std::unique_ptr<engine::BuildsWatcher> watch_user_builds(const std::filesystem::path& assets_folder);
