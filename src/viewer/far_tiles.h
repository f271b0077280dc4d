#pragma once
// Map tiles for the far view, made on background threads so that no frame
// waits for one. The frame hands over the list of tiles it wants, most wanted
// first, and collects finished ones later; a new list replaces the old one,
// so tiles that left the screen are never made. The threads read the atlas
// and the user builds folder themselves (an index of their own, whose
// changed files they read again when told) and print nothing.
//
//   FarTileMaker maker(assets_folder, 2);
//   maker.want({{24, x, y}, ...});        // every frame
//   maker.take_finished(arrived);         // whatever is ready by now
//   maker.builds_changed(changes);        // what the folder's watcher reported
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "engine/builds_watcher.h"
#include "engine/render.h"
#include "maps/build_index.h"
#include "maps/map_tile.h"

struct FinishedTile {
  MapTileAddress address;
  engine::Image image;
  std::uint64_t builds_stamp = 0;  // of the user builds it was made with, over its area
};

class FarTileMaker {
 public:
  FarTileMaker(std::filesystem::path assets, std::size_t threads);
  ~FarTileMaker();
  FarTileMaker(const FarTileMaker&) = delete;
  FarTileMaker& operator=(const FarTileMaker&) = delete;

  // Replaces the tiles wanted. Tiles already being made are finished.
  void want(std::vector<MapTileAddress> tiles);
  // The user build files of these chunk origins changed: a thread reads them
  // again before it makes another tile.
  void builds_changed(const engine::BuildsChanges& changes);
  // Appends the tiles finished since the last call.
  void take_finished(std::vector<FinishedTile>& out);

  // The atlas could not be read: no tile will ever come.
  bool unusable() const;
  // The user builds the next tiles are made with (null until first read) and
  // a count that goes up every time changed files were read again.
  std::shared_ptr<const BuildIndex> builds() const;
  std::uint64_t builds_generation() const;

 private:
  struct Shared;
  std::unique_ptr<Shared> shared_;
  std::vector<std::thread> threads_;
};
