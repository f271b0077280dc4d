/*
 * Turns the folder watcher's settled changes into two reports: this_frame holds the whole change,
 * to_read leaves out files that still match the stamp of the viewer's own save. note_saved_here
 * puts that stamp into saved_here, and take_user_build_changes uses it up at the file's next
 * notice. Both reports are replaced together, so systems reading them in one frame agree.
 */
#include "viewer/builds_watch.h"

#include <sys/stat.h>

#include <utility>

#include "builds/placement.h"
#include "builds/user_build_file.h"

std::optional<FileStamp> file_stamp(const std::filesystem::path& file) {
  struct stat status {};
  if (::stat(file.c_str(), &status) != 0) return std::nullopt;
  return FileStamp{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
                   static_cast<std::int64_t>(status.st_size),
                   static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec};
}

void start_watching_user_builds(engine::AssetServer& assets, engine::ResMut<UserBuildsWatch> watch) {
  watch.write().watcher = watch_user_builds(assets.root());
}

void take_user_build_changes(engine::AssetServer& assets, engine::ResMut<UserBuildsWatch> watch) {
  engine::BuildsChanges taken;
  // The watcher is reached through the resource without marking it changed,
  // so that a quiet folder changes nothing in a frame.
  if (engine::BuildsWatcher* watcher = watch->watcher.get()) {
    const auto now = engine::BuildsWatcher::Clock::now();
    watcher->collect(now);
    taken = watcher->take(now, builds_quiet_time);
  }
  // The frame after a report still goes on with nothing taken, to empty it; only when both are
  // empty does the resource stay unmarked.
  if (taken.empty() && watch->this_frame.empty()) return;

  UserBuildsWatch& w = watch.write();
  engine::BuildsChanges to_read;
  to_read.everything = taken.everything;
  for (const std::uint64_t key : taken.keys) {
    const auto saved = w.saved_here.find(key);
    if (saved == w.saved_here.end()) {
      to_read.keys.push_back(key);
      continue;
    }
    // A file that is gone gives no stamp, which compares unequal to the saved one, so its removal
    // is read.
    const bool as_saved = file_stamp(assets.root() / user_build_path(user_build_key_origin(key))) == saved->second;
    w.saved_here.erase(saved);
    if (!as_saved) to_read.keys.push_back(key);
  }
  if (taken.everything) w.saved_here.clear();
  w.this_frame = std::move(taken);
  w.to_read = std::move(to_read);
}

void note_saved_here(UserBuildsWatch& watch, const std::filesystem::path& assets_folder, WorldTile origin) {
  // Without a watcher no notice comes to take the stamp away.
  if (!watch.watcher) return;
  const std::uint64_t key = user_build_key(origin);
  if (std::optional<FileStamp> stamp = file_stamp(assets_folder / user_build_path(origin))) {
    watch.saved_here[key] = *stamp;
  } else {
    // An older save's stamp must not stay behind to be compared with a later notice.
    watch.saved_here.erase(key);
  }
}
