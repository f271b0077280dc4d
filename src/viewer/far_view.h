#pragma once
// The far view: wherever the screen shows world beyond the streamed window
// of chunks, map tiles of the world pyramid (maps/map_tile.h) are laid
// beneath the chunk tilemaps, at the zoom whose pixel is nearest one screen
// pixel and on exactly the tilemaps' grid. Tiles come from background threads
// (viewer/far_tiles.h); until one arrives, the nearest coarser tile in memory
// stands in for it, scaled, and the finer ones of the zoom before fill in
// where there is none. Tiles stay in a cache bounded in bytes (least recently
// shown go first), and a bounded number is handed to the renderer per frame.
// The far view touches neither registry and prints nothing.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/app.h"
#include "engine/image_layer.h"
#include "engine/render.h"
#include "maps/map_tile.h"
#include "viewer/builds_watch.h"
#include "viewer/camera.h"
#include "viewer/far_tiles.h"

namespace far_view {
// Each tile costs its image or its texture: 256 x 256 RGBA.
inline constexpr std::size_t tile_bytes = std::size_t{map_tile_pixels} * map_tile_pixels * 4;
inline constexpr std::size_t budget_bytes = std::size_t{128} << 20;
inline constexpr std::uint32_t uploads_per_frame = 4;
// How many zooms coarser a stand-in may be, and how much coarser the tiles
// asked for first when a part of the screen has none.
inline constexpr std::uint32_t stand_in_depth = 8;
inline constexpr std::uint32_t cover_depth = 3;
}  // namespace far_view

// The zoom whose pixel is nearest one screen pixel at this projection scale
// (in powers of two): 28 up to scale 1.41, 27 up to 2.83, ..., 0 at the end.
std::uint32_t far_view_zoom(float scale);

// Where a map tile lies in the camera space of an anchor: world tile column
// c is drawn from 16 (c - origin_x) - 8 to 16 (c - origin_x) + 8, as the
// chunk tilemaps centre their tiles on the 16-pixel grid.
engine::ImagePlacement far_tile_placement(MapTileAddress address, const CameraProps& props);

struct FarViewStats {
  bool active = false;      // the screen shows more than the streamed window
  std::uint32_t zoom = 0;   // of the tiles wanted, when active
  std::size_t visible = 0;  // tiles of that zoom on screen
  std::size_t shown = 0;    // of those, drawn from their own image
  std::size_t stand_ins = 0;
  std::size_t cached = 0;   // tiles in the cache
  std::size_t bytes = 0;    // their images and textures
  std::size_t arrived = 0;  // tiles that came from the threads in all
};

class FarView {
 public:
  // threads: background threads that make tiles, started on first use.
  FarView(std::filesystem::path assets, std::size_t threads, std::size_t budget_bytes = far_view::budget_bytes);

  const FarViewStats& stats() const { return stats_; }
  // Every visible tile drawn at its final zoom, with the user builds of now.
  bool complete() const { return stats_.active && stats_.visible == stats_.shown; }

  // The user build files of these chunk origins changed: the tiles over them
  // are made again, and shown as they were until then.
  void builds_changed(const engine::BuildsChanges& changes);

  // One frame: the camera's view in camera space, its projection scale.
  void update(const CameraProps& props, bool props_changed, float centre_x, float centre_y, float half_width,
              float half_height, float scale, engine::ImageLayer& layer);

 private:
  struct Tile {
    MapTileAddress address;
    engine::Image image;  // made and not yet handed to the layer
    bool handed = false;
    bool stale = false;  // the user builds under it changed since
    std::uint64_t stamp = 0;
    std::uint64_t last_shown = 0;
  };

  void receive(const WorldRect& visible);
  void mark_stale();
  // The tile, handed to the layer now if it may, or null when it cannot be drawn.
  Tile* drawable(MapTileAddress address, engine::ImageLayer& layer, std::uint32_t& uploads_left);
  void drop_unseen(const WorldRect& visible, engine::ImageLayer& layer);
  void evict(engine::ImageLayer& layer);
  void forget(std::unordered_map<std::uint64_t, Tile>::iterator it, engine::ImageLayer& layer);

  std::filesystem::path assets_;
  std::size_t threads_;
  std::size_t budget_bytes_;
  std::unique_ptr<FarTileMaker> maker_;
  std::unordered_map<std::uint64_t, Tile> tiles_;
  std::uint64_t frame_ = 0;
  std::uint64_t builds_generation_ = 0;
  FarViewStats stats_;
  // Scratch of one frame, kept to spare the allocation.
  std::vector<FinishedTile> arrived_;
  std::vector<MapTileAddress> targets_;
  std::vector<MapTileAddress> wanted_;
  std::vector<MapTileAddress> stand_ins_;  // coarser tiles drawn beneath missing ones
  std::vector<MapTileAddress> finer_;      // finer ones where there is no coarser
  std::vector<MapTileAddress> cover_;      // coarse tiles asked for first
};

// Every frame, after the camera has moved: passes on the changed user build
// files and lays the far view into the image layer for the renderer.
void update_far_view(engine::Res<CameraProps> props, engine::Res<engine::PrimaryWindow> window,
                     engine::Res<UserBuildsWatch> watch,
                     engine::Query<engine::Camera2d, engine::Transform, engine::OrthographicProjection> cameras,
                     engine::ResMut<FarView> far_view, engine::ResMut<engine::ImageLayer> layer);
