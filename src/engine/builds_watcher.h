#pragma once
// The "builds/" folder of an assets folder, watched through the system
// (inotify): the programs learn which files came, changed or went as it
// happens, instead of listing the folder again and again. Watched are the
// assets folder (for "builds" itself coming and going), "builds/" (for its
// sub-folders) and every sub-folder (for its files). A file counts when it is
// written and closed, renamed in or out, or deleted; an editor that writes a
// temporary file and renames it over the old one is seen by the rename.
//
// What changed is kept as a set of keys, one per file, with the time of its
// last notice, so a burst of writes to one file is one change and the memory
// is bounded by the number of files (and by a limit, past which the watcher
// gives up telling them apart). A folder made or moved in is looked through
// for its files; a lost notice (the system's queue overflowed) or a folder
// moved away, whose files leave unnamed, means everything may have changed.
//
//   engine::BuildsWatcher watcher(assets, key_of_file);
//   watcher.collect(now);                                   // every frame
//   engine::BuildsChanges changed = watcher.take(now, 40ms);
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace engine {

// The key of a file in a sub-folder of "builds/", from the sub-folder's name
// and the file's; nothing for files that do not count.
using BuildsFileKey = std::function<std::optional<std::uint64_t>(std::string_view folder, std::string_view file)>;

struct BuildsChanges {
  bool everything = false;          // all files may have changed; keys is then empty
  std::vector<std::uint64_t> keys;  // ascending, each once

  bool empty() const { return !everything && keys.empty(); }
  bool contains(std::uint64_t key) const;
  // Adds the changes of another report.
  void add(const BuildsChanges& more);
};

class BuildsWatcher {
 public:
  using Clock = std::chrono::steady_clock;
  // Past this many files changed and not yet taken, everything has changed.
  static constexpr std::size_t default_pending_limit = 65536;

  BuildsWatcher(std::filesystem::path assets, BuildsFileKey key, std::size_t pending_limit = default_pending_limit);
  ~BuildsWatcher();
  BuildsWatcher(const BuildsWatcher&) = delete;
  BuildsWatcher& operator=(const BuildsWatcher&) = delete;

  // Whether the system watches at all (it may be out of inotify instances).
  bool active() const { return fd_ >= 0; }
  // Reads every notice that has come, without waiting; now is when they came.
  void collect(Clock::time_point now);
  // The files whose last notice is at least `quiet` old, each handed over
  // once. Everything is handed over once nothing has come for `quiet`.
  BuildsChanges take(Clock::time_point now, Clock::duration quiet);
  // Waits until a notice comes or the timeout passes; whether one came.
  bool wait(std::chrono::milliseconds timeout) const;

  // Files changed and not yet taken.
  std::size_t pending() const { return pending_.size(); }
  // Folders watched: the assets folder, "builds/" and its sub-folders.
  std::size_t folders() const { return watched_.size(); }

 private:
  enum class Role { Assets, Builds, Column };
  struct Watched {
    Role role;
    std::string column;  // the sub-folder's name, for a column
  };

  void watch_builds(bool report_files, Clock::time_point now);
  void watch_column(const std::string& name, bool report_files, Clock::time_point now);
  void forget_builds();
  void forget_column(const std::string& name);
  void changed(std::uint64_t key, Clock::time_point now);
  void everything_changed(Clock::time_point now);
  void handle(int wd, std::uint32_t mask, std::string_view name, Clock::time_point now);

  std::filesystem::path assets_;
  BuildsFileKey key_;
  std::size_t pending_limit_;
  int fd_ = -1;
  std::unordered_map<int, Watched> watched_;
  std::unordered_map<std::uint64_t, Clock::time_point> pending_;  // key -> its last notice
  bool everything_ = false;
  Clock::time_point last_notice_{};
};

}  // namespace engine
