/*
 * Draws map tiles once the screen reaches past the streamed chunks. Each frame, update works out
 * which world tiles are visible, takes in what the background maker has finished, picks for each
 * target either the tile itself or coarser and finer substitutes, and hands the maker a fresh list
 * of what is missing. Tiles live in tiles_ under their address key; drawable passes a picture to
 * the renderer once and marks it handed, and evict or drop_unseen release it again. The frame
 * number stamped on each tile used shields it from eviction in that frame.
 */
#include "viewer/far_view.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "viewer/registry.h"
#include "viewer/streaming.h"
#include "viewer/view_geometry.h"

namespace {

constexpr double world_side = 4294967296.0;  // 2^32 tiles

// Strict on each side, so areas that only share an edge do not meet.
bool intersects(const MapTileArea& a, const WorldRect& r) {
  return a.left < r.left + r.width && a.left + a.side > r.left && a.bottom < r.bottom + r.height &&
         a.bottom + a.side > r.bottom;
}

MapTileAddress parent(MapTileAddress a) { return {a.z - 1, a.x / 2, a.y / 2}; }

}  // namespace

std::uint32_t far_view_zoom(float scale) {
  // Written so that NaN lands here too, along with zero and negative scales.
  if (!(scale > 0.0f)) return map_tile_max_zoom;
  // Each doubling of the scale drops one level: scale 1 gives the finest zoom, scale 4 two levels
  // less, and scale 0.5 is clamped back to the finest.
  const double z = std::round(double(map_tile_max_zoom) - std::log2(double(scale)));
  return static_cast<std::uint32_t>(std::clamp(z, 0.0, double(map_tile_max_zoom)));
}

engine::ImagePlacement far_tile_placement(MapTileAddress address, const CameraProps& props) {
  const MapTileArea area = map_tile_area(address);
  // The origin is subtracted in double before the cast, as a float cannot hold every tile number
  // up to 2^32. Edges shared by neighbours come out equal, so no gap opens between them.
  const auto x = [&](std::uint64_t column) {
    return static_cast<float>(camera_at_tile_edge(double(column) - double(props.origin_x)));
  };
  const auto y = [&](std::uint64_t row) {
    return static_cast<float>(camera_at_tile_edge(double(row) - double(props.origin_y)));
  };
  return {map_tile_key(address), x(area.left), y(area.bottom), x(area.left + area.side), y(area.bottom + area.side)};
}

FarView::FarView(std::filesystem::path assets, std::size_t threads, std::size_t budget_bytes)
    : assets_(std::move(assets)), threads_(threads), budget_bytes_(budget_bytes) {}

void FarView::update(const CameraProps& props, bool props_changed, float centre_x, float centre_y, float half_width,
                     float half_height, float scale, engine::ImageLayer& layer) {
  ++frame_;
  layer.placements.clear();
  stats_.visible = stats_.shown = stats_.stand_ins = 0;

  // The streamed window around the camera's chunk, as its tilemaps cover it.
  const ChunkPos c = chunk_at(centre_x, centre_y);
  const double window_min_x = camera_at_chunk_edge(double(c.x) - window_left);
  // The + 1 reaches the far edge of the last chunk, not its near one.
  const double window_max_x = camera_at_chunk_edge(double(c.x) + window_right + 1);
  const double window_min_y = camera_at_chunk_edge(double(c.y) - window_below);
  const double window_max_y = camera_at_chunk_edge(double(c.y) + window_above + 1);
  const double view_min_x = double(centre_x) - half_width, view_max_x = double(centre_x) + half_width;
  const double view_min_y = double(centre_y) - half_height, view_max_y = double(centre_y) + half_height;
  stats_.active =
      view_min_x < window_min_x || view_max_x > window_max_x || view_min_y < window_min_y || view_max_y > window_max_y;

  // The world tiles the screen touches, and the middle of what it shows of
  // the world.
  WorldRect visible;
  double mid_x = 0.0, mid_y = 0.0;
  if (stats_.active) {
    const auto column = [&](double x) { return double(props.origin_x) + tiles_from_origin(x); };
    const auto row = [&](double y) { return double(props.origin_y) + tiles_from_origin(y); };
    // Clamped to the world; a screen wholly outside it leaves `visible` empty, and no tile is
    // wanted.
    const double min_x = std::max(0.0, column(view_min_x)), min_y = std::max(0.0, row(view_min_y));
    const double max_x = std::min(world_side, column(view_max_x)), max_y = std::min(world_side, row(view_max_y));
    if (min_x < max_x && min_y < max_y) {
      const auto left = static_cast<std::uint64_t>(std::floor(min_x));
      const auto bottom = static_cast<std::uint64_t>(std::floor(min_y));
      visible = {left, bottom, static_cast<std::uint64_t>(std::ceil(max_x)) - left,
                 static_cast<std::uint64_t>(std::ceil(max_y)) - bottom};
      mid_x = 0.5 * (min_x + max_x);
      mid_y = 0.5 * (min_y + max_y);
    }
  }
  // Comes before the early return, so it also runs while the far view is idle.
  if (props_changed) drop_unseen(visible, layer);
  if (!stats_.active || (maker_ && maker_->unusable())) {
    if (maker_) maker_->want({});
    evict(layer);
    return;
  }
  // Made on first need, so no atlas is read here until the screen first leaves the streamed
  // window.
  if (!maker_) maker_ = std::make_unique<FarTileMaker>(assets_, threads_);
  receive(visible);
  mark_stale();

  const std::uint32_t z = stats_.zoom = far_view_zoom(scale);
  targets_.clear();
  wanted_.clear();
  stand_ins_.clear();
  finer_.clear();
  cover_.clear();
  if (visible.width > 0) {
    const MapTileRange range = map_tiles_covering(visible, z);
    for (std::uint64_t k = 0; k < range.count(); ++k) targets_.push_back(range.at(k));
    // Middle of the screen first; y counts down from the top of the world.
    const double side = world_side / double(std::uint64_t{1} << z);
    const double mid_column = mid_x / side;
    // At zoom 1 a side is 2^31, so a middle at y = 2^30 gives row 1.5, in the lower half of the
    // world.
    const double mid_row = (world_side - mid_y) / side;
    const auto distance = [&](MapTileAddress a) {
      return std::hypot(double(a.x) + 0.5 - mid_column, double(a.y) + 0.5 - mid_row);
    };
    std::sort(targets_.begin(), targets_.end(),
              [&](MapTileAddress a, MapTileAddress b) { return distance(a) < distance(b); });
  }

  // Shared by targets and substitutes alike. Targets go middle first, so when it runs out the
  // edges wait.
  std::uint32_t uploads_left = far_view::uploads_per_frame;
  stats_.visible = targets_.size();
  std::vector<MapTileAddress>& stand_ins = stand_ins_;
  std::vector<MapTileAddress>& finer = finer_;
  std::vector<MapTileAddress>& cover = cover_;
  for (const MapTileAddress target : targets_) {
    if (const Tile* tile = drawable(target, layer, uploads_left)) {
      if (tile->stale) {
        wanted_.push_back(target);
      } else {
        ++stats_.shown;
      }
      continue;
    }
    // A tile held but not drawable is waiting for its upload, and asking again would make it
    // twice.
    if (!tiles_.contains(map_tile_key(target))) wanted_.push_back(target);
    bool covered = false;
    MapTileAddress a = target;
    // The nearest drawable ancestor wins, as it is the sharpest.
    for (std::uint32_t depth = 0; depth < far_view::stand_in_depth && a.z > 0 && !covered; ++depth) {
      a = parent(a);
      if (drawable(a, layer, uploads_left)) {
        stand_ins.push_back(a);
        covered = true;
      }
    }
    if (covered) continue;
    if (z < map_tile_max_zoom) {
      for (std::uint32_t k = 0; k < 4; ++k) {
        // The low bit of k picks the column and the high bit the row: k = 3 is x * 2 + 1, y * 2 +
        // 1.
        const MapTileAddress child{z + 1, target.x * 2 + (k & 1), target.y * 2 + (k >> 1)};
        if (drawable(child, layer, uploads_left)) finer.push_back(child);
      }
    }
    MapTileAddress coarse = target;
    // Neighbouring targets can climb to the same ancestor; the duplicates are removed below.
    for (std::uint32_t depth = 0; depth < far_view::cover_depth && coarse.z > 0; ++depth) coarse = parent(coarse);
    cover.push_back(coarse);
  }
  const auto by_key = [](MapTileAddress a, MapTileAddress b) { return map_tile_key(a) < map_tile_key(b); };
  const auto same = [](MapTileAddress a, MapTileAddress b) { return a == b; };
  std::sort(stand_ins.begin(), stand_ins.end(), by_key);
  stand_ins.erase(std::unique(stand_ins.begin(), stand_ins.end(), same), stand_ins.end());
  // Coarser first, so that finer ones lie on top.
  std::stable_sort(stand_ins.begin(), stand_ins.end(), [](MapTileAddress a, MapTileAddress b) { return a.z < b.z; });
  std::sort(cover.begin(), cover.end(), by_key);
  cover.erase(std::unique(cover.begin(), cover.end(), same), cover.end());
  std::erase_if(cover, [&](MapTileAddress a) { return tiles_.contains(map_tile_key(a)); });
  stats_.stand_ins = stand_ins.size() + finer.size();

  for (const MapTileAddress a : stand_ins) layer.placements.push_back(far_tile_placement(a, props));
  for (const MapTileAddress a : finer) layer.placements.push_back(far_tile_placement(a, props));
  for (const MapTileAddress a : targets_) {
    const auto it = tiles_.find(map_tile_key(a));
    if (it != tiles_.end() && it->second.handed) layer.placements.push_back(far_tile_placement(a, props));
  }

  // A coarse cover for bare parts of the screen comes first: it is one tile
  // for many, and the screen is never left empty for long.
  std::vector<MapTileAddress> asked(cover);
  asked.insert(asked.end(), wanted_.begin(), wanted_.end());
  maker_->want(std::move(asked));
  // Comes last, when each tile used this frame already carries its number.
  evict(layer);
}

void FarView::receive(const WorldRect& visible) {
  arrived_.clear();
  maker_->take_finished(arrived_);
  const std::shared_ptr<const BuildIndex> builds = maker_->builds();
  for (FinishedTile& done : arrived_) {
    ++stats_.arrived;
    const MapTileArea area = map_tile_area(done.address);
    // Made for a screen that has moved on since.
    if (!intersects(area, visible)) continue;
    // An entry already there keeps `handed`, so its old picture goes on being drawn until the new
    // one is uploaded.
    Tile& tile = tiles_[map_tile_key(done.address)];
    tile.address = done.address;
    tile.image = std::move(done.image);
    tile.stamp = done.builds_stamp;
    // The index may have moved on while the tile was made; only a change within its own area
    // counts.
    tile.stale = builds && builds->stamp(area.left, area.bottom, area.side, area.side) != done.builds_stamp;
    tile.last_shown = frame_;
  }
}

void FarView::mark_stale() {
  // Read before the index: if a reread falls between the two, the count differs again next frame
  // and the check is repeated.
  const std::uint64_t generation = maker_->builds_generation();
  if (generation == builds_generation_) return;
  builds_generation_ = generation;
  const std::shared_ptr<const BuildIndex> builds = maker_->builds();
  for (auto& [key, tile] : tiles_) {
    const MapTileArea area = map_tile_area(tile.address);
    if (builds->stamp(area.left, area.bottom, area.side, area.side) != tile.stamp) tile.stale = true;
  }
}

FarView::Tile* FarView::drawable(MapTileAddress address, engine::ImageLayer& layer, std::uint32_t& uploads_left) {
  const std::uint64_t key = map_tile_key(address);
  const auto it = tiles_.find(key);
  if (it == tiles_.end()) return nullptr;
  Tile& tile = it->second;
  // Counts as used even when it only waits for an upload, so evict leaves it alone this frame.
  tile.last_shown = frame_;
  if (!tile.image.rgba.empty() && uploads_left > 0) {
    // A picture the renderer has not taken yet is replaced, not queued twice.
    std::erase_if(layer.uploads, [key](const engine::ImageUpload& u) { return u.key == key; });
    layer.uploads.push_back({key, std::move(tile.image)});
    // An empty image marks the upload as done; a moved-from one need not be empty.
    tile.image = engine::Image{};
    tile.handed = true;
    --uploads_left;
  }
  return tile.handed ? &tile : nullptr;
}

void FarView::drop_unseen(const WorldRect& visible, engine::ImageLayer& layer) {
  for (auto it = tiles_.begin(); it != tiles_.end();) {
    // Taken first, because forget erases `it`.
    const auto next = std::next(it);
    if (!intersects(map_tile_area(it->second.address), visible)) {
      forget(it, layer);
    }
    it = next;
  }
}

void FarView::evict(engine::ImageLayer& layer) {
  stats_.cached = tiles_.size();
  stats_.bytes = tiles_.size() * far_view::tile_bytes;
  if (stats_.bytes <= budget_bytes_) return;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> unseen;  // last shown, key
  for (const auto& [key, tile] : tiles_) {
    // Tiles used this frame are spared, so the total can stay above the budget.
    if (tile.last_shown != frame_) unseen.emplace_back(tile.last_shown, key);
  }
  // Pairs compare by frame first, so the longest unused tiles go first.
  std::sort(unseen.begin(), unseen.end());
  for (const auto& [shown, key] : unseen) {
    if (tiles_.size() * far_view::tile_bytes <= budget_bytes_) break;
    forget(tiles_.find(key), layer);
  }
  stats_.cached = tiles_.size();
  stats_.bytes = tiles_.size() * far_view::tile_bytes;
}

void FarView::forget(std::unordered_map<std::uint64_t, Tile>::iterator it, engine::ImageLayer& layer) {
  // The renderer holds only pictures handed to it; other tiles have nothing to release.
  if (it->second.handed) layer.release(it->first);
  tiles_.erase(it);
}

void FarView::builds_changed(const engine::BuildsChanges& changes) {
  // Before its threads start they have read nothing, and will read it all.
  if (maker_) maker_->builds_changed(changes);
}

void update_far_view(engine::Res<CameraProps> props, engine::Res<engine::PrimaryWindow> window,
                     engine::Res<UserBuildsWatch> watch, engine::Query<engine::Camera2d, engine::Transform, engine::OrthographicProjection> cameras,
                     engine::ResMut<FarView> far_view, engine::ResMut<engine::ImageLayer> layer) {
  if (!watch->this_frame.empty()) far_view.write().builds_changed(watch->this_frame);
  bool done = false;
  cameras.each([&](engine::Entity, engine::Camera2d&, engine::Transform& t, engine::OrthographicProjection& p) {
    // The renderer draws the first camera only.
    if (done) return;
    done = true;
    // Half the screen in camera units: 1280 pixels at scale 2 with a transform scale of 1 gives
    // 1280.
    const float half_width = 0.5f * static_cast<float>(window->width) * p.scale * t.scale.x;
    const float half_height = 0.5f * static_cast<float>(window->height) * p.scale * t.scale.y;
    far_view.write().update(*props, props.is_changed(), t.translation.x, t.translation.y, half_width, half_height,
                            p.scale, layer.write());
  });
}
