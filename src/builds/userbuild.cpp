#include "builds/userbuild.h"

#include <optional>
#include <utility>

namespace {

constexpr std::string_view record_name = "UserBuildData";

// tiles_at, when given, receives where the `tiles` literal stands in the
// reader's text.
UserBuildData read_record(notation::Reader& r, TilesLiteral* tiles_at = nullptr) {
  r.skip_blanks();
  r.skip_attributes();
  if (r.at_identifier()) {
    const std::size_t name_at = r.offset();
    if (r.identifier() != record_name) r.fail_expected_at(name_at, "`UserBuildData` or `(`");
    r.skip_blanks();
    r.expect('(', "`(`");
  } else {
    r.expect('(', "`UserBuildData` or `(`");
  }

  std::optional<std::string> tiles;
  std::size_t close_at = 0;
  for (;;) {
    r.skip_blanks();
    close_at = r.offset();
    if (r.eat(')')) break;
    if (!r.at_identifier()) r.fail_expected("a field name or `)`");
    const std::size_t field_at = r.offset();
    const std::string_view field = r.identifier();
    r.skip_blanks();
    r.expect(':', "`:`");
    r.skip_blanks();
    if (field == "tiles") {
      if (tiles) r.fail_at(field_at, "expected `tiles` only once, found it a second time");
      if (!r.at_string()) r.fail_expected("a string for `tiles`");
      const std::size_t literal_at = r.offset();
      tiles = r.string();
      if (tiles_at) *tiles_at = TilesLiteral{literal_at, r.offset()};
    } else {
      r.skip_value(1);
    }
    r.skip_blanks();
    close_at = r.offset();
    if (r.eat(')')) break;
    r.expect(',', "`,` or `)`");
  }
  if (!tiles) r.fail_expected_at(close_at, "field `tiles`");

  r.skip_blanks();
  if (!r.at_end()) r.fail_expected("end of input after the record");
  return UserBuildData{std::move(*tiles)};
}

bool is_tile(char c) { return c == ' ' || c == '#'; }

}  // namespace

Outcome<UserBuildData> parse_user_build_data(std::string_view bytes) {
  try {
    notation::Reader reader(bytes);
    return read_record(reader);
  } catch (notation::Failure& failure) {
    return std::move(failure.diagnostic);
  }
}

Outcome<TilesLiteral> find_tiles_literal(std::string_view bytes) {
  try {
    notation::Reader reader(bytes);
    TilesLiteral literal;
    read_record(reader, &literal);
    // The reader leaves out a leading byte order mark; the offsets count it.
    const std::size_t skipped = bytes.size() - reader.offset();
    return TilesLiteral{literal.begin + skipped, literal.end + skipped};
  } catch (notation::Failure& failure) {
    return std::move(failure.diagnostic);
  }
}

UserBuild::UserBuild(std::vector<Mineral> tiles, std::uint32_t w, std::uint32_t h)
    : tiles_(std::move(tiles)), w_(w), h_(h) {}

// Blank and "#" are ASCII, and in UTF-8 no byte of a multi-byte character falls
// in the ASCII range, so walking bytes visits exactly the picture's tile
// characters.
UserBuildDecode UserBuild::decode(std::uint32_t w, std::uint32_t h, const UserBuildData& data) {
  UserBuildDecode result;
  for (const char c : data.tiles) result.tile_count += is_tile(c) ? 1 : 0;
  // Compared in 64 bits: a 32-bit product could wrap and let a short picture
  // pass for a huge build whose tiles do not exist.
  const std::uint64_t expected = std::uint64_t{w} * h;
  if (result.tile_count != expected) return result;

  // Reading order runs from the top row down; the tile array runs from the
  // bottom row up.
  std::vector<Mineral> tiles(result.tile_count);
  std::size_t x = 0;
  std::size_t row_start = tiles.size();
  for (const char c : data.tiles) {
    if (!is_tile(c)) continue;
    if (x == 0) row_start -= w;
    tiles[row_start + x] = c == '#' ? minerals::bwall : minerals::empty;
    if (++x == w) x = 0;
  }
  result.build.reset(new UserBuild(std::move(tiles), w, h));
  return result;
}

Mineral UserBuild::at_rel(std::uint32_t x, std::uint32_t y) const { return tile_at(tiles_, w_, x, y); }
