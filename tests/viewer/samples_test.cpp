// The user builds shipped in assets/builds/: they read cleanly, and each one
// belongs to a chunk that asks for it on the first screen of a new run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "builds/userbuild.h"
#include "placement_support.h"
#include "viewer.h"
#include "world/mineral.h"

namespace {

using namespace placement_test;
using quorven_test::count_lines;
using quorven_test::frame_time;
using quorven_test::Viewer;

struct Sample {
  std::filesystem::path file;
  std::string relative;  // "builds/<x>/<y>.ub.ron"
  std::string text;
};

std::vector<Sample> samples() {
  const std::filesystem::path assets = QUORVEN_SOURCE_ASSETS;
  std::vector<Sample> out;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(assets / "builds")) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    out.push_back({entry.path(), entry.path().lexically_relative(assets).generic_string(),
                   std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())});
  }
  return out;
}

// The start window's chunk whose user build file has this path.
std::optional<WindowChunk> owner(const std::string& relative) {
  for (const WindowChunk& w : start_window()) {
    if (user_build_path(w.origin) == relative) return w;
  }
  return std::nullopt;
}

// Whether any of the chunk's pixels lie on a 1280 x 720 screen around the
// start camera: a chunk covers 256 pos - 8 to 256 pos + 248 on each axis.
bool on_first_screen(ChunkPos pos) {
  const auto overlaps = [](std::int32_t p, int half) { return 256 * p - 8 < half && 256 * p + 248 > -half; };
  return overlaps(pos.x, 640) && overlaps(pos.y, 360);
}

TEST(Samples, ReadCleanlyAndBelongToEligibleChunksOnTheFirstScreen) {
  const std::vector<Sample> all = samples();
  EXPECT_GE(all.size(), 3u);
  for (const Sample& s : all) {
    SCOPED_TRACE(s.relative);
    const Outcome<UserBuildData> parsed = parse_user_build_data(s.text);
    ASSERT_TRUE(std::holds_alternative<UserBuildData>(parsed)) << std::get<Diagnostic>(parsed).message;
    const UserBuildDecode decoded = UserBuild::decode(16, 16, std::get<UserBuildData>(parsed));
    EXPECT_EQ(decoded.tile_count, 256u);
    EXPECT_TRUE(decoded.build);
    EXPECT_NE(s.text.find("//"), std::string::npos) << "says what it pictures";

    const auto chunk = owner(s.relative);
    ASSERT_TRUE(chunk) << "no chunk of the start window has this name";
    EXPECT_EQ(chunk->placement, Placement::UserBuild) << chunk_kind_name(chunk->kind);
    EXPECT_TRUE(on_first_screen(chunk->pos)) << chunk->pos.x << "," << chunk->pos.y;
  }
}

TEST(Samples, ReplaceTheirChunksWhenTheViewerStarts) {
  const std::vector<Sample> all = samples();
  ASSERT_FALSE(all.empty());
  Viewer v;
  for (const Sample& s : all) write_file(v.assets.path() / s.relative, s.text);

  const Output o = capture([&] {
    v.runner.startup();
    v.runner.frame(frame_time);
    v.runner.frame(frame_time);
    v.app.assets().wait_idle();
    v.runner.frame(frame_time);
  });
  for (const Sample& s : all) {
    SCOPED_TRACE(s.relative);
    const auto chunk = owner(s.relative);
    ASSERT_TRUE(chunk);
    EXPECT_EQ(count_lines(o.out, found_line(chunk->origin)), 1);
    const UserBuildDecode decoded = UserBuild::decode(16, 16, std::get<UserBuildData>(parse_user_build_data(s.text)));
    ASSERT_TRUE(decoded.build);
    std::vector<std::uint32_t> expected;
    for (std::uint32_t y = 0; y < 16; ++y) {
      for (std::uint32_t x = 0; x < 16; ++x) expected.push_back(atlas_index(decoded.build->at_rel(x, y)));
    }
    EXPECT_EQ(quorven_test::chunk_textures(v.world(), v.chunk_entity(chunk->pos)), expected);
  }
  // No other chunk of the window has a file.
  std::size_t found = 0;
  for (std::size_t at = o.out.find("Found an asset for "); at != std::string::npos;
       at = o.out.find("Found an asset for ", at + 1)) {
    ++found;
  }
  EXPECT_EQ(found, all.size());
}

}  // namespace
