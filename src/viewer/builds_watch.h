#pragma once
// The viewer's one watcher of the user builds folder. Every frame it hands
// over the files that changed and then stayed untouched for a moment (an
// editor's save, or a burst of writes to one file, is one change); the
// reload of the chunks in view (viewer/reload.h) and the far view
// (viewer/far_view.h) act on the same report in the same frame.
#include <chrono>
#include <memory>

#include "engine/app.h"
#include "engine/builds_watcher.h"

// How long a changed file must stay untouched before it is read.
inline constexpr std::chrono::milliseconds builds_quiet_time{40};

struct UserBuildsWatch {
  std::unique_ptr<engine::BuildsWatcher> watcher;  // null until startup, or when nothing is watched
  engine::BuildsChanges this_frame;                // what changed, for this frame's systems
};

// At startup: begins to watch the assets folder's "builds/".
void start_watching_user_builds(engine::AssetServer& assets, engine::ResMut<UserBuildsWatch> watch);

// Every frame, before the systems that read the report.
void take_user_build_changes(engine::ResMut<UserBuildsWatch> watch);
