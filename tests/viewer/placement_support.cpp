/*
 * Works out from the generator what the chunks around the start camera should be, so that tests
 * can hold the viewer's world and log against it. The same picture rows feed both the file text a
 * test writes and the textures it expects afterwards. Log lines are rebuilt from a chunk's origin,
 * which ties a line to one chunk.
 */
#include "placement_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <fstream>
#include <thread>

#include "world/generate.h"
#include "world/mineral.h"

namespace placement_test {

std::vector<WindowChunk> start_window(CameraProps props) {
  std::vector<WindowChunk> out;
  std::array<Mineral, chunk_tiles * chunk_tiles> tiles;
  for (std::int32_t y = -5; y <= 4; ++y) {
    for (std::int32_t x = -8; x <= 7; ++x) {
      const auto origin = chunk_origin(props.origin_x, props.origin_y, {x, y});
      // With an anchor at 0 the columns left of it have no origin, so the result can hold fewer
      // than 160 chunks.
      if (!origin) continue;
      generate_cave_tiles(origin->x, origin->y, tiles);
      const ChunkKind kind = classify_chunk(tiles);
      out.push_back({{x, y}, *origin, kind, placement_for(kind, *origin)});
    }
  }
  return out;
}

std::vector<WindowChunk> user_build_chunks(CameraProps props) {
  std::vector<WindowChunk> out;
  for (const WindowChunk& c : start_window(props)) {
    if (c.placement == Placement::UserBuild) out.push_back(c);
  }
  return out;
}

std::vector<std::string> staircase_picture() {
  std::vector<std::string> rows;
  // Every row is 16 characters: row 0 is one wall and 15 spaces, row 15 is all wall.
  for (std::size_t r = 0; r < 16; ++r) rows.push_back(std::string(r + 1, '#') + std::string(15 - r, ' '));
  return rows;
}

std::string user_build_file(const std::vector<std::string>& rows) {
  std::string text = "// drawn for a test\nUserBuildData(\n    tiles: \"\n";
  for (const std::string& row : rows) text += row + "\n";
  return text + "\",\n)\n";
}

std::vector<std::uint32_t> picture_textures(const std::vector<std::string>& rows) {
  std::vector<std::uint32_t> out;
  for (std::size_t y = 0; y < 16; ++y) {
    for (std::size_t x = 0; x < 16; ++x) {
      // Text runs top row first and textures bottom row first, so y 0 reads row 15. A picture that
      // is too small makes at() throw.
      out.push_back(atlas_index(rows.at(15 - y).at(x) == '#' ? minerals::bwall : minerals::empty));
    }
  }
  return out;
}

void write_file(const std::filesystem::path& path, std::string_view content) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream file(path, std::ios::binary);
  file << content;
  // A failed assertion returns from this helper only; the calling test runs on, marked as failed.
  ASSERT_TRUE(file.good()) << path;
}

std::string request_line(WorldTile origin) { return "user asset at " + hex8(origin.x) + "," + hex8(origin.y) + "?"; }
std::string found_line(WorldTile origin) { return "Found an asset for " + hex8(origin.x) + "," + hex8(origin.y) + ","; }
std::string no_asset_line(WorldTile origin) { return "No asset at " + hex8(origin.x) + "," + hex8(origin.y) + ","; }

}  // namespace placement_test
