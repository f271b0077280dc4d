// `builds OX OY W H [--assets DIR]`: where a drawing can go. For the W x H
// chunks whose bottom-left chunk starts at world tile (OX, OY), one line per
// chunk that build placement looks at, bottom row first:
//   <hex8 x> <hex8 y> <kind> build
//   <hex8 x> <hex8 y> <kind> builds/<x>/<y>.ub.ron missing|ok|error: <why>
// The kind and the build roll are the viewer's own decision; the file is read
// the way the viewer reads it.
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "builds/placement.h"
#include "builds/user_build_file.h"
#include "builds/userbuild.h"
#include "options.h"
#include "verbs.h"
#include "world/generate.h"

namespace {

std::string file_status(const std::filesystem::path& assets, WorldTile origin) {
  const UserBuildFile file = read_user_build_file(assets, origin);
  if (file.missing) return "missing";
  if (file.build) return "ok";
  if (file.error.line > 0) {
    return "error: " + std::to_string(file.error.line) + ":" + std::to_string(file.error.column) + ": " +
           file.error.message;
  }
  return "error: " + file.error.message;
}

}  // namespace

int verb_builds(VerbArgs args, std::ostream& out, std::ostream& err) {
  const auto read = read_options(args, {"--assets"});
  if (std::holds_alternative<Diagnostic>(read)) return usage_error("builds", err);
  const VerbOptions& options = std::get<VerbOptions>(read);
  const auto numbers = read_numbers(options.positional, {"OX", "OY", "W", "H"});
  if (std::holds_alternative<Diagnostic>(numbers)) return usage_error("builds", err);
  const auto& n = std::get<std::vector<std::uint32_t>>(numbers);
  const std::uint32_t ox = n[0], oy = n[1], w = n[2], h = n[3];
  if (w == 0 || h == 0) return usage_error("builds", err);

  const std::uint64_t last_x = ox + std::uint64_t{chunk_tiles} * (w - 1);
  const std::uint64_t last_y = oy + std::uint64_t{chunk_tiles} * (h - 1);
  if (last_x > UINT32_MAX || last_y > UINT32_MAX) {
    err << "quorven-map builds: the region leaves the world: its last chunk would start at (" << last_x << ", "
        << last_y << "), beyond 4294967295\n";
    return 2;
  }

  const auto found = assets_folder(options.get("--assets"));
  if (const auto* error = std::get_if<Diagnostic>(&found)) {
    err << "quorven-map builds: " << error->message << '\n';
    return 2;
  }
  const std::filesystem::path& assets = std::get<std::filesystem::path>(found);

  std::array<Mineral, chunk_tiles * chunk_tiles> tiles;
  for (std::uint32_t j = 0; j < h; ++j) {
    for (std::uint32_t i = 0; i < w; ++i) {
      const WorldTile origin{ox + chunk_tiles * i, oy + chunk_tiles * j};
      generate_cave_tiles(origin.x, origin.y, tiles);
      const ChunkKind kind = classify_chunk(tiles);
      const Placement placement = placement_for(kind, origin);
      if (placement == Placement::Keep) continue;
      out << hex8(origin.x) << ' ' << hex8(origin.y) << ' ' << chunk_kind_name(kind) << ' ';
      if (placement == Placement::Build) {
        out << "build\n";
      } else {
        const std::string path = user_build_path(origin);
        out << path << ' ' << file_status(assets, origin) << '\n';
      }
    }
  }
  return finish_output(out, err);
}
