#pragma once
// The drawing itself, apart from the window: chunks being edited, keyed by
// their world origin so that panning away and origin jumps keep them, strokes
// of tile changes, and undo and redo across chunks.
//
//   Stroke stroke;
//   paint_line(edits, source, from, to, true, stroke);   // walls along a line
//   finish_stroke(edits, std::move(stroke));               // one undo step
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

#include "builds/user_build_text.h"
#include "viewer/view_geometry.h"
#include "world/chunk.h"

// Undo keeps at least this many strokes.
inline constexpr std::size_t undo_steps = 512;
// A rectangle spans at most this many chunks a side; a larger one would
// generate a whole region on the main thread.
inline constexpr std::int64_t max_rectangle_chunks = 64;

// What a chunk shows before it is edited: its user build file when that
// can be placed, else its generated tiles by their solid flag. Nothing for a
// chunk that takes no user build.
using PictureSource = std::function<std::optional<WallPicture>(WorldTile origin)>;

struct EditedChunk {
  WorldTile origin;
  WallPicture walls{};
  WallPicture baseline{};  // what the chunk showed when its edits began
  std::uint64_t version = 0;  // new on every change, for the picture on screen
  bool unsaved() const { return walls != baseline; }
};

struct TileChange {
  WorldTile origin;
  std::uint16_t index = 0;  // x + 16 y within the chunk
  bool before = false;
  bool after = false;
};
using Stroke = std::vector<TileChange>;

std::uint64_t chunk_key(WorldTile origin);

struct EditCore {
  std::unordered_map<std::uint64_t, EditedChunk> chunks;
  std::deque<Stroke> undo;
  std::vector<Stroke> redo;
  std::uint64_t next_version = 1;
};

// The chunk's entry, made from the source on first use; null for a chunk
// that takes no user build.
EditedChunk* edited_chunk(EditCore& core, const PictureSource& source, WorldTile origin);

// Sets one world tile (nothing outside the world or in a chunk that takes no
// user build) and records the change into stroke when it changes anything.
void paint_tile(EditCore& core, const PictureSource& source, UncheckedWorldTile tile, bool wall, Stroke& stroke);
// Every tile on the line from one tile to the other, both ends included,
// 8-connected without gaps.
void paint_line(EditCore& core, const PictureSource& source, UncheckedWorldTile from, UncheckedWorldTile to,
                bool wall, Stroke& stroke);
// Every tile of the rectangle with these two corners. False, with nothing
// painted, for one wider or taller than max_rectangle_chunks chunks.
bool paint_rectangle(EditCore& core, const PictureSource& source, UncheckedWorldTile a, UncheckedWorldTile b,
                     bool wall, Stroke& stroke);
// The 4-connected region of equal tiles around the tile, within its chunk.
void flood_fill(EditCore& core, const PictureSource& source, UncheckedWorldTile at, bool wall, Stroke& stroke);

// Takes a stroke's changes back, last first (a rectangle being dragged).
void revert(EditCore& core, const PictureSource& source, const Stroke& stroke);
// Makes a non-empty stroke the newest undo step and forgets what was undone.
void finish_stroke(EditCore& core, Stroke stroke);
// False when there is nothing to undo or redo.
bool undo(EditCore& core, const PictureSource& source);
bool redo(EditCore& core, const PictureSource& source);

// Drops the entries that show what they showed before their edits, and
// returns their origins: those chunks go back to their own pictures.
std::vector<WorldTile> drop_unchanged(EditCore& core);

std::size_t unsaved_chunks(const EditCore& core);
