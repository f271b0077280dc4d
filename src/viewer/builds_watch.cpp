#include "viewer/builds_watch.h"

#include <utility>

#include "builds/user_build_file.h"

void start_watching_user_builds(engine::AssetServer& assets, engine::ResMut<UserBuildsWatch> watch) {
  watch.write().watcher = watch_user_builds(assets.root());
}

void take_user_build_changes(engine::ResMut<UserBuildsWatch> watch) {
  engine::BuildsChanges taken;
  // The watcher is reached through the resource without marking it changed,
  // so that a quiet folder changes nothing in a frame.
  if (engine::BuildsWatcher* watcher = watch->watcher.get()) {
    const auto now = engine::BuildsWatcher::Clock::now();
    watcher->collect(now);
    taken = watcher->take(now, builds_quiet_time);
  }
  if (taken.empty() && watch->this_frame.empty()) return;
  watch.write().this_frame = std::move(taken);
}
