#pragma once
// The viewer's one watcher of the user builds folder. Every frame it hands
// over the files that changed and then stayed untouched for a moment (an
// editor's save, or a burst of writes to one file, is one change); the
// reload of the chunks in view (viewer/reload.h) and the far view
// (viewer/far_view.h) act on the same report in the same frame.
//
// A file the viewer saved itself is shown from the moment it is saved, so
// its own notice, when it finds the file as the save left it, reads nothing
// again: a save prints its chunk's console lines once.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <unordered_map>

#include "engine/app.h"
#include "engine/builds_watcher.h"
#include "world/chunk.h"

// How long a changed file must stay untouched before it is read.
inline constexpr std::chrono::milliseconds builds_quiet_time{40};

// Enough of a file's status to tell whether anyone wrote it since.
struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modified_ns = 0;
  bool operator==(const FileStamp&) const = default;
};
// Nothing when the file cannot be looked at (it is gone, say).
std::optional<FileStamp> file_stamp(const std::filesystem::path& file);

struct UserBuildsWatch {
  std::unique_ptr<engine::BuildsWatcher> watcher;  // null until startup, or when nothing is watched
  engine::BuildsChanges this_frame;                // what changed, for this frame's systems
  engine::BuildsChanges to_read;                   // of that, what the chunks in view must read again
  // The files this viewer saved, as each save left them, until their notice comes.
  std::unordered_map<std::uint64_t, FileStamp> saved_here;
};

// At startup: begins to watch the assets folder's "builds/".
void start_watching_user_builds(engine::AssetServer& assets, engine::ResMut<UserBuildsWatch> watch);

// Every frame, before the systems that read the report.
void take_user_build_changes(engine::AssetServer& assets, engine::ResMut<UserBuildsWatch> watch);

// After the viewer itself saved the user build of the chunk at `origin` in
// the assets folder.
void note_saved_here(UserBuildsWatch& watch, const std::filesystem::path& assets_folder, WorldTile origin);
