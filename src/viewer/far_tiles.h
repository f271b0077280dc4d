#pragma once
// Map tiles for the far view, made on background threads so that no frame
// waits for one. The frame hands over the list of tiles it wants, most wanted
// first, and collects finished ones later; a new list replaces the old one,
// so tiles that left the screen are never made. The threads read the atlas
// and the user builds folder themselves (an index of their own, read again
// when the folder changes) and print nothing.
//
//   FarTileMaker maker(assets_folder, 2);
//   maker.want({{24, x, y}, ...});        // every frame
//   maker.take_finished(arrived);         // whatever is ready by now
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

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

  // Replaces the tiles wanted. Tiles already being made are finished. While
  // the far view is shown the threads look for changes of the user builds
  // folder now and then; otherwise they rest.
  void want(std::vector<MapTileAddress> tiles, bool shown = true);
  // Appends the tiles finished since the last call.
  void take_finished(std::vector<FinishedTile>& out);

  // The atlas could not be read: no tile will ever come.
  bool unusable() const;
  // The user builds the next tiles are made with (null until first read) and
  // a count that goes up every time the folder was read again.
  std::shared_ptr<const BuildIndex> builds() const;
  std::uint64_t builds_generation() const;

 private:
  struct Shared;
  std::unique_ptr<Shared> shared_;
  std::vector<std::thread> threads_;
};
