#pragma once
// Shared pieces of the placement tests: which chunks of a window build
// placement looks at, user build files to write, and output capture.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "builds/placement.h"
#include "builds/user_build_file.h"
#include "engine/assets.h"
#include "viewer/camera.h"
#include "viewer/placement_systems.h"
#include "viewer/registry.h"
#include "world/chunk_kind.h"

namespace placement_test {

// One position of the streaming window around camera chunk (0, 0), as the
// generator makes it.
struct WindowChunk {
  ChunkPos pos;
  WorldTile origin;
  ChunkKind kind;
  Placement placement;
};

// x -8..7, y -5..4 around the camera chunk (0, 0), for the given anchor.
std::vector<WindowChunk> start_window(CameraProps props = {});
// The positions whose chunk asks for a user build.
std::vector<WindowChunk> user_build_chunks(CameraProps props = {});

// A picture of 16 rows of 16 characters, top row first, that tells rows and
// columns apart: row r (from the top) is wall up to column r.
std::vector<std::string> staircase_picture();
// The file text holding those rows in the usual layout.
std::string user_build_file(const std::vector<std::string>& rows);
// The texture indices a chunk showing the picture has (row-major, bottom row first).
std::vector<std::uint32_t> picture_textures(const std::vector<std::string>& rows);

void write_file(const std::filesystem::path& path, std::string_view content);

// "user asset at 40000000,80d00000?" and the two resolution lines.
std::string request_line(WorldTile origin);
std::string found_line(WorldTile origin);
std::string no_asset_line(WorldTile origin);

// Holds the asset server's background reader back, so that every load asked
// for meanwhile stays loading until release.
class ReaderHold {
 public:
  explicit ReaderHold(engine::AssetServer& assets) : assets_(assets) { assets_.pause(); }
  ReaderHold(const ReaderHold&) = delete;
  ReaderHold& operator=(const ReaderHold&) = delete;
  ~ReaderHold() { assets_.resume(); }
  void release() { assets_.resume(); }

 private:
  engine::AssetServer& assets_;
};

struct Output {
  std::string out;
  std::string err;
};

// Runs f and returns what it wrote on standard output and standard error,
// including what the asset server's thread logged meanwhile.
template <class F>
Output capture(F&& f) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  f();
  Output o;
  o.out = testing::internal::GetCapturedStdout();
  o.err = testing::internal::GetCapturedStderr();
  return o;
}

}  // namespace placement_test
