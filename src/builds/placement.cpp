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
  for (std::size_t i = 8; i-- > 0; value >>= 4) out[i] = digits[value & 0xf];
  return out;
}

std::string user_build_path(WorldTile origin) {
  return "builds/" + hex8(origin.x) + "/" + hex8(origin.y) + std::string(user_build_file_suffix);
}

std::string tile_count_message(std::size_t found) {
  return "expected " + std::to_string(chunk_tiles * chunk_tiles) + " tile characters, found " + std::to_string(found);
}
