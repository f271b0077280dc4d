/*
 * Turns world tiles into changes of per-chunk wall pictures and records each change as a before
 * and after pair in a stroke. The painting functions add to a stroke the caller holds;
 * finish_stroke then files it as an undo step, or revert takes it back. Undo and redo replay the
 * stored pairs through the same chunk lookup that painting uses, so a chunk whose entry was
 * dropped is made again from the source.
 */
#include "viewer/edit_strokes.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {

constexpr std::int64_t side = chunk_tiles;

// Rounds toward minus infinity, where plain division rounds toward zero: -1 over 16 gives -1 here,
// not 0, so tiles left of the world do not share a chunk number with the first chunk.
std::int64_t floor_div(std::int64_t v, std::int64_t d) { return v >= 0 ? v / d : -((-v + d - 1) / d); }

struct Located {
  WorldTile origin;
  std::uint16_t index;
};

std::optional<Located> locate(UncheckedWorldTile tile) {
  const std::optional<WorldTile> inside = inside_world(tile);
  if (!inside) return std::nullopt;
  const std::uint32_t x = inside->x % chunk_tiles;
  const std::uint32_t y = inside->y % chunk_tiles;
  // Tile (35, 18) in 16-tile chunks gives origin (32, 16) and index 3 + 2 * 16 = 35.
  return Located{WorldTile{inside->x - x, inside->y - y}, static_cast<std::uint16_t>(x + y * chunk_tiles)};
}

void set(EditCore& core, EditedChunk& chunk, std::uint16_t index, bool wall) {
  chunk.walls[index] = wall;
  // The counter belongs to the core, not the chunk, so an entry dropped and made again does not
  // repeat an earlier version number.
  chunk.version = core.next_version++;
}

void apply(EditCore& core, const PictureSource& source, const Stroke& stroke, bool forward) {
  const auto one = [&](const TileChange& change) {
    if (EditedChunk* chunk = edited_chunk(core, source, change.origin))
      set(core, *chunk, change.index, forward ? change.after : change.before);
  };
  if (forward) {
    std::for_each(stroke.begin(), stroke.end(), one);
  } else {
    // A stroke may change one tile twice; going backwards ends on its oldest `before`.
    std::for_each(stroke.rbegin(), stroke.rend(), one);
  }
}

}  // namespace

std::uint64_t chunk_key(WorldTile origin) { return (std::uint64_t{origin.x} << 32) | origin.y; }

EditedChunk* edited_chunk(EditCore& core, const PictureSource& source, WorldTile origin) {
  const std::uint64_t key = chunk_key(origin);
  if (auto it = core.chunks.find(key); it != core.chunks.end()) return &it->second;
  const std::optional<WallPicture> start = source(origin);
  if (!start) return nullptr;
  // Both pictures start equal, so a chunk that was only looked up does not count as unsaved.
  EditedChunk chunk{origin, *start, *start, core.next_version++};
  return &core.chunks.emplace(key, chunk).first->second;
}

void paint_tile(EditCore& core, const PictureSource& source, UncheckedWorldTile tile, bool wall, Stroke& stroke) {
  const std::optional<Located> at = locate(tile);
  if (!at) return;
  EditedChunk* chunk = edited_chunk(core, source, at->origin);
  // Skipping equal tiles keeps empty changes out of the stroke, so dragging over the same tile
  // again adds nothing.
  if (!chunk || chunk->walls[at->index] == wall) return;
  stroke.push_back(TileChange{at->origin, at->index, chunk->walls[at->index], wall});
  set(core, *chunk, at->index, wall);
}

void paint_line(EditCore& core, const PictureSource& source, UncheckedWorldTile from, UncheckedWorldTile to,
                bool wall, Stroke& stroke) {
  // Bresenham: one tile per step along the longer axis.
  const std::int64_t dx = std::abs(to.x - from.x);
  const std::int64_t dy = -std::abs(to.y - from.y);
  const std::int64_t step_x = from.x < to.x ? 1 : -1;
  const std::int64_t step_y = from.y < to.y ? 1 : -1;
  std::int64_t error = dx + dy;
  UncheckedWorldTile at = from;
  for (;;) {
    paint_tile(core, source, at, wall, stroke);
    if (at == to) return;
    // Both tests below use this one value, so a step can move diagonally. From (0, 0) to (3, 1)
    // the line paints (0, 0), (1, 0), (2, 1), (3, 1).
    const std::int64_t twice = 2 * error;
    if (twice >= dy) {
      error += dy;
      at.x += step_x;
    }
    if (twice <= dx) {
      error += dx;
      at.y += step_y;
    }
  }
}

bool paint_rectangle(EditCore& core, const PictureSource& source, UncheckedWorldTile a, UncheckedWorldTile b,
                     bool wall, Stroke& stroke) {
  const std::int64_t x0 = std::min(a.x, b.x);
  const std::int64_t x1 = std::max(a.x, b.x);
  const std::int64_t y0 = std::min(a.y, b.y);
  const std::int64_t y1 = std::max(a.y, b.y);
  // Counts chunk borders crossed, not tiles: from tile 0, an x up to 1023 crosses 63 and passes,
  // while 1024 crosses 64 and is refused.
  if (floor_div(x1, side) - floor_div(x0, side) >= max_rectangle_chunks ||
      floor_div(y1, side) - floor_div(y0, side) >= max_rectangle_chunks) {
    return false;
  }
  for (std::int64_t y = y0; y <= y1; ++y)
    for (std::int64_t x = x0; x <= x1; ++x) paint_tile(core, source, UncheckedWorldTile{x, y}, wall, stroke);
  return true;
}

void flood_fill(EditCore& core, const PictureSource& source, UncheckedWorldTile at, bool wall, Stroke& stroke) {
  const std::optional<Located> start = locate(at);
  if (!start) return;
  EditedChunk* chunk = edited_chunk(core, source, start->origin);
  if (!chunk) return;
  const bool from = chunk->walls[start->index];
  if (from == wall) return;
  std::vector<std::uint16_t> todo{start->index};
  while (!todo.empty()) {
    const std::uint16_t index = todo.back();
    todo.pop_back();
    // A tile can be queued by several neighbours before it is painted; the later copies stop here.
    if (chunk->walls[index] != from) continue;
    stroke.push_back(TileChange{start->origin, index, from, wall});
    set(core, *chunk, index, wall);
    const std::uint32_t x = index % chunk_tiles;
    const std::uint32_t y = index / chunk_tiles;
    if (x > 0) todo.push_back(static_cast<std::uint16_t>(index - 1));
    if (x + 1 < chunk_tiles) todo.push_back(static_cast<std::uint16_t>(index + 1));
    if (y > 0) todo.push_back(static_cast<std::uint16_t>(index - chunk_tiles));
    if (y + 1 < chunk_tiles) todo.push_back(static_cast<std::uint16_t>(index + chunk_tiles));
  }
}

void revert(EditCore& core, const PictureSource& source, const Stroke& stroke) { apply(core, source, stroke, false); }

void finish_stroke(EditCore& core, Stroke stroke) {
  if (stroke.empty()) return;
  core.undo.push_back(std::move(stroke));
  // redo needs no such limit, as it only puts back strokes that undo took out.
  if (core.undo.size() > undo_steps) core.undo.pop_front();
  core.redo.clear();
}

bool undo(EditCore& core, const PictureSource& source) {
  if (core.undo.empty()) return false;
  Stroke stroke = std::move(core.undo.back());
  core.undo.pop_back();
  apply(core, source, stroke, false);
  core.redo.push_back(std::move(stroke));
  return true;
}

bool redo(EditCore& core, const PictureSource& source) {
  if (core.redo.empty()) return false;
  Stroke stroke = std::move(core.redo.back());
  core.redo.pop_back();
  apply(core, source, stroke, true);
  core.undo.push_back(std::move(stroke));
  return true;
}

std::vector<WorldTile> drop_unchanged(EditCore& core) {
  std::vector<WorldTile> dropped;
  std::erase_if(core.chunks, [&](const auto& entry) {
    if (entry.second.unsaved()) return false;
    // Noted while erasing, as the entry and its origin are gone afterwards.
    dropped.push_back(entry.second.origin);
    return true;
  });
  return dropped;
}

std::size_t unsaved_chunks(const EditCore& core) {
  return static_cast<std::size_t>(
      std::count_if(core.chunks.begin(), core.chunks.end(), [](const auto& entry) { return entry.second.unsaved(); }));
}
