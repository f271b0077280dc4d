#pragma once
// User build files written by the program: a chunk's picture as the text of
// a `tiles` string, a new file around it, and an existing file with only its
// `tiles` string exchanged, every other byte kept.
//
//   Outcome<std::string> text = replace_tiles(old_bytes, walls);
#include <array>
#include <string>
#include <string_view>

#include "base/diagnostic.h"
#include "world/chunk.h"

// A chunk drawn in two values: true is wall, false open space; the tile at
// chunk-relative (x, y) is at x + 16 y, row y = 0 at the bottom.
using WallPicture = std::array<bool, chunk_tiles * chunk_tiles>;

// The body of a `tiles` string: a line break, then the 16 rows from the top
// down, each 16 blanks and "#" followed by a line break. newline is "\n" or
// "\r\n".
std::string picture_text(const WallPicture& walls, std::string_view newline = "\n");

// A whole new file: a one-line comment naming the chunk and the record.
std::string new_user_build_text(const WallPicture& walls, WorldTile origin);

// The file's bytes with the body of its `tiles` string replaced by the
// picture; the string's own quotes (raw or not), comments, other fields and
// the layout stay byte for byte. A file whose lines end in CR LF gets its
// picture's lines so. A file that does not parse cannot be edited this way:
// the reader's error, with line and column.
Outcome<std::string> replace_tiles(std::string_view bytes, const WallPicture& walls);

// The picture of a chunk source read by the solid flag of each tile.
WallPicture walls_of(const Chunk& chunk);
