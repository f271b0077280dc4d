#pragma once
// The user builds of an assets folder read once, for pictures of the world
// that touch far more chunks than the folder has files: one listing of
// "builds/", every "<hex8 x>/<hex8 y>.ub.ron" in it read and decoded, and
// nothing looked up on disk per chunk afterwards. The listing is remembered
// (names, sizes, modification times), so a caller can ask cheaply whether the
// folder changed and read it again.
//
//   std::shared_ptr<const BuildIndex> builds = BuildIndex::read(assets);
//   SettledChunk chunk = settle_chunk(origin, *builds);
//   if (!builds->is_current()) builds = BuildIndex::read(assets);
//
// An index never changes once read, so any number of threads may use it.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "builds/userbuild.h"
#include "maps/chunk_pictures.h"
#include "world/chunk.h"

class BuildIndex final : public UserBuildSource {
 public:
  struct Entry {
    std::unique_ptr<UserBuild> build;  // null when the file cannot be placed
    std::string complaint;             // why not, in the viewer's words; empty when placed
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // file time in its clock's ticks
  };

  // A missing or unreadable "builds/" folder gives an empty index.
  static std::shared_ptr<const BuildIndex> read(const std::filesystem::path& assets);

  const Chunk* user_build(WorldTile origin) const override;

  // Whether a fresh listing of the folder finds the same files with the same
  // sizes and modification times (the files themselves are not read).
  bool is_current() const;

  // A number that changes when a file whose chunk origin lies in the world
  // tile columns [left, left + width) and rows [bottom, bottom + height)
  // comes, goes or changes; 0 when there is none there.
  std::uint64_t stamp(std::uint64_t left, std::uint64_t bottom, std::uint64_t width, std::uint64_t height) const;

  // Every file, by chunk origin (x, then y).
  const std::map<std::uint64_t, Entry>& entries() const { return entries_; }
  static std::uint64_t key(WorldTile origin) { return std::uint64_t{origin.x} << 32 | origin.y; }

 private:
  struct Listed {
    WorldTile origin;
    std::uint64_t size;
    std::int64_t modified;
    friend bool operator==(const Listed&, const Listed&) = default;
  };
  static std::vector<Listed> list(const std::filesystem::path& assets);

  std::filesystem::path assets_;
  std::vector<Listed> listing_;
  std::map<std::uint64_t, Entry> entries_;
};
