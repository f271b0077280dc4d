/*
 * Decides from a chunk's kind, and for Poi and Open also from a roll of its world origin, what
 * placement does with it, and converts between an origin and its file's path. user_build_path
 * writes both coordinates through hex8 and user_build_origin reads them back through hex8_value,
 * so the two directions must change together. Nothing here keeps state.
 */
#include "builds/placement.h"

#include "builds/build.h"
#include "builds/userbuild.h"

namespace {

constexpr std::uint32_t poi_build_odds = 10;    // one Poi chunk in ten becomes a build
constexpr std::uint32_t open_build_odds = 100;  // one Open chunk in a hundred

}  // namespace

Placement placement_for(ChunkKind kind, WorldTile origin) {
  switch (kind) {
    case ChunkKind::Poi:
      // A roll of 40 leaves remainder 0 and gives Build; 41 leaves 1 and gives UserBuild.
      return site_roll(origin.x, origin.y) % poi_build_odds == 0 ? Placement::Build : Placement::UserBuild;
    case ChunkKind::Open:
      return site_roll(origin.x, origin.y) % open_build_odds == 0 ? Placement::Build : Placement::UserBuild;
    case ChunkKind::Solid: return Placement::UserBuild;
    case ChunkKind::Mixed:
    case ChunkKind::Pending:
    case ChunkKind::Settled: break;
  }
  return Placement::Keep;
}

std::string hex8(std::uint32_t value) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out(8, '0');
  // Fills from the last digit back, four bits a step: 0x1a sets out[7] to 'a' and out[6] to '1',
  // and the rest become zeros.
  for (std::size_t i = 8; i-- > 0; value >>= 4) out[i] = digits[value & 0xf];
  return out;
}

std::optional<std::uint32_t> hex8_value(std::string_view text) {
  if (text.size() != 8) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : text) {
    std::uint32_t digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<std::uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<std::uint32_t>(c - 'a' + 10);
    } else {
      return std::nullopt;
    }
    // Eight digits of four bits fill the 32 bits exactly, so the length check above keeps this
    // shift from pushing digits out.
    value = value << 4 | digit;
  }
  return value;
}

std::optional<WorldTile> user_build_origin(std::string_view folder, std::string_view file) {
  if (!file.ends_with(user_build_file_suffix)) return std::nullopt;
  const std::optional<std::uint32_t> x = hex8_value(folder);
  // The suffix test above keeps this subtraction from wrapping; "80d00000.ub.ron" has 15
  // characters, and 15 - 7 leaves the 8 digits.
  const std::optional<std::uint32_t> y = hex8_value(file.substr(0, file.size() - user_build_file_suffix.size()));
  if (!x || !y) return std::nullopt;
  return WorldTile{*x, *y};
}

std::string user_build_path(WorldTile origin) {
  return "builds/" + hex8(origin.x) + "/" + hex8(origin.y) + std::string(user_build_file_suffix);
}

std::string tile_count_message(std::size_t found) {
  return "expected " + std::to_string(chunk_tiles * chunk_tiles) + " tile characters, found " + std::to_string(found);
}
