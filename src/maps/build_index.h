#pragma once
// The user builds of an assets folder read once, for pictures of the world
// that touch far more chunks than the folder has files: one listing of
// "builds/", every "<hex8 x>/<hex8 y>.ub.ron" in it read and decoded, and
// nothing looked up on disk per chunk afterwards. When the folder's watcher
// (builds/user_build_file.h) reports changed files, a new index reads only
// those again and shares the rest.
//
//   std::shared_ptr<const BuildIndex> builds = BuildIndex::read(assets);
//   SettledChunk chunk = settle_chunk(origin, *builds);
//   builds = builds->reread(watcher.take(now, quiet));
//
// An index never changes once read, so any number of threads may use it.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "builds/placement.h"
#include "builds/userbuild.h"
#include "engine/builds_watcher.h"
#include "maps/chunk_pictures.h"
#include "world/chunk.h"

class BuildIndex final : public UserBuildSource, public std::enable_shared_from_this<BuildIndex> {
 public:
  struct Entry {
    std::shared_ptr<const UserBuild> build;  // null when the file cannot be placed
    std::string complaint;                   // why not, in the viewer's words; empty when placed
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // file time in its clock's ticks
    std::uint64_t tiles = 0;    // a hash of the placed tiles, 0 when not placed
  };

  // A missing or unreadable "builds/" folder gives an empty index.
  static std::shared_ptr<const BuildIndex> read(const std::filesystem::path& assets);

  const Chunk* user_build(WorldTile origin) const override;

  // This index with the files of the changed chunk origins (keys of
  // user_build_key) read again, or the whole folder when everything changed.
  // The index itself when nothing changed.
  std::shared_ptr<const BuildIndex> reread(const engine::BuildsChanges& changes) const;

  // A number that changes when a file whose chunk origin lies in the world
  // tile columns [left, left + width) and rows [bottom, bottom + height)
  // comes, goes or changes; 0 when there is none there.
  std::uint64_t stamp(std::uint64_t left, std::uint64_t bottom, std::uint64_t width, std::uint64_t height) const;

  // Every file, by chunk origin (x, then y).
  const std::map<std::uint64_t, Entry>& entries() const { return entries_; }
  static std::uint64_t key(WorldTile origin) { return user_build_key(origin); }

 private:
  // Reads the origin's file into the index, or drops its entry when there is none.
  void read_entry(WorldTile origin);

  std::filesystem::path assets_;
  std::map<std::uint64_t, Entry> entries_;
};
