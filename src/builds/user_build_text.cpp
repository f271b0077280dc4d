/*
 * Turns a wall picture into the text of a `tiles` string, for a new file or in place of the string
 * in an existing one, and takes such a picture from a chunk. The row order matches what
 * UserBuild::decode reads.
 */
#include "builds/user_build_text.h"

#include <variant>

#include "builds/placement.h"
#include "builds/userbuild.h"
#include "world/mineral.h"

std::string picture_text(const WallPicture& walls, std::string_view newline) {
  std::string text(newline);
  // The test comes before the decrement, so the body sees rows 15 down to 0 and the unsigned
  // counter never indexes past the array.
  for (std::uint32_t row = chunk_tiles; row-- > 0;) {
    for (std::uint32_t x = 0; x < chunk_tiles; ++x) text += walls[x + row * chunk_tiles] ? '#' : ' ';
    text += newline;
  }
  return text;
}

std::string new_user_build_text(const WallPicture& walls, WorldTile origin) {
  return "// Drawn in the viewer: the chunk at " + hex8(origin.x) + ", " + hex8(origin.y) +
         ".\nUserBuildData(\n    tiles: \"" + picture_text(walls) + "\",\n)\n";
}

Outcome<std::string> replace_tiles(std::string_view bytes, const WallPicture& walls) {
  const Outcome<TilesLiteral> found = find_tiles_literal(bytes);
  if (const auto* error = std::get_if<Diagnostic>(&found)) return *error;
  const TilesLiteral literal = std::get<TilesLiteral>(found);
  // The quotes stay as written: r#"..."# keeps its hashes, "..." its quotes.
  const std::string_view text = bytes.substr(literal.begin, literal.end - literal.begin);
  // In r#"ab"# open is 3 and close is 5, so only ab is replaced.
  const std::size_t open = text.find('"') + 1;
  const std::size_t close = text.rfind('"');
  // One CR LF anywhere in the file is enough to choose it.
  const std::string_view newline = bytes.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";

  std::string out(bytes.substr(0, literal.begin + open));
  // The picture holds no quote or backslash, so it needs no escaping in either string form.
  out += picture_text(walls, newline);
  out += bytes.substr(literal.begin + close);
  return out;
}

WallPicture walls_of(const Chunk& chunk) {
  WallPicture walls{};
  for (std::uint32_t y = 0; y < chunk_tiles; ++y)
    for (std::uint32_t x = 0; x < chunk_tiles; ++x) walls[x + y * chunk_tiles] = mineral_info(chunk.at_rel(x, y)).solid;
  return walls;
}
