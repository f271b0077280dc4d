// `quorven-map builds`: where user builds can go, in process and as the built binary.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "map_cli.h"
#include "placement_support.h"
#include "verbs.h"
#include "viewer.h"

namespace {

using namespace placement_test;

using map_cli::lines;
using map_cli::Result;
using map_cli::run;

// Exit status and everything the binary wrote on both streams.
Result run_binary(const std::string& arguments) { return map_cli::run_binary(arguments + " 2>&1"); }

// Chunk (0, 0) starts at tile (1073741824, 2161115136) and a chunk is 16 tiles wide, so the corner
// is 1073741824 - 8 * 16 and 2161115136 - 5 * 16.
constexpr const char* start_x = "1073741696";  // chunk (-8, -5) of the start window
constexpr const char* start_y = "2161115056";

TEST(BuildsVerb, ListsEveryChunkPlacementLooksAtWithItsFile) {
  const std::vector<WindowChunk> eligible = user_build_chunks();
  // The first four chunks each get a file in a different state: a good build, a record that does
  // not parse, too few tiles, and a folder in the file's place. The remaining ones get nothing and
  // must be listed as missing.
  ASSERT_GE(eligible.size(), 4u);
  quorven_test::TempDir assets;
  const auto path_of = [&](const WindowChunk& w) { return assets.path() / user_build_path(w.origin); };
  write_file(path_of(eligible[0]), user_build_file(staircase_picture()));
  write_file(path_of(eligible[1]), "UserBuildData(\n  tile: \"\",\n)\n");
  std::vector<std::string> short_rows = staircase_picture();
  // Cutting the last of 16 rows from 16 characters to 10 leaves 250 of the 256 tiles.
  short_rows.back().resize(10);
  write_file(path_of(eligible[2]), user_build_file(short_rows));
  std::filesystem::create_directories(path_of(eligible[3]));

  const Result r = run({"builds", start_x, start_y, "16", "10", "--assets", assets.path().string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");

  // The expected lines follow the order of start_window() and are compared by index, so the verb
  // must print its chunks in that same order.
  std::vector<std::string> expected;
  for (const WindowChunk& w : start_window()) {
    // Chunks that placement keeps get no line at all, which is why the two line counts must agree
    // before the lines are compared.
    if (w.placement == Placement::Keep) continue;
    std::string line = hex8(w.origin.x) + " " + hex8(w.origin.y) + " " + std::string(chunk_kind_name(w.kind)) + " ";
    // A chunk that is already a build is listed without a path, since no file is looked up for it.
    if (w.placement == Placement::Build) {
      expected.push_back(line + "build");
      continue;
    }
    line += user_build_path(w.origin) + " ";
    if (w.pos == eligible[0].pos) {
      line += "ok";
    } else if (w.pos == eligible[1].pos) {
      line += "error: 3:1: ";  // the message is the reader's; the position is the record's end
    } else if (w.pos == eligible[2].pos) {
      line += "error: expected 256 tile characters, found 250";
    } else if (w.pos == eligible[3].pos) {
      line += "error: not a regular file";
    } else {
      line += "missing";
    }
    expected.push_back(line);
  }
  const std::vector<std::string> got = lines(r.out);
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    // Only the parse error's expected line ends in ": ", so it is compared as a prefix; the others
    // must match in full.
    if (expected[i].ends_with(": ")) {
      EXPECT_TRUE(got[i].starts_with(expected[i])) << got[i];
    } else {
      EXPECT_EQ(got[i], expected[i]);
    }
  }
}

TEST(BuildsVerb, MarksChunksTheRollReplaces) {
  // A Poi chunk whose roll makes it a build, and the row around it.
  const Result r = run({"builds", "1073741856", "2161114752", "3", "1", "--assets", QUORVEN_SOURCE_ASSETS});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> got = lines(r.out);
  // The three chunks start at x 0x40000020, 0x40000030 and 0x40000040, so the line looked for
  // belongs to the last one.
  EXPECT_NE(std::find(got.begin(), got.end(), "40000040 80cffe80 Poi build"), got.end()) << r.out;
}

TEST(BuildsVerb, BinaryFindsTheViewersAssetsFolder) {
  // The shipped cottage sits at chunk (1, 0) of the start window.
  const Result r = run_binary("builds 1073741840 2161115136 1 1");
  // r.out holds standard error too, so the exact comparison below also shows that nothing was
  // printed besides the one line.
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "40000010 80d00000 Poi builds/40000010/80d00000.ub.ron ok\n");
}

TEST(BuildsVerb, BadArgumentsAndRegionsOutsideTheWorldExitWith2) {
  // World coordinates are 32-bit. From 4294967280 a second chunk would start at 4294967296, one
  // past the largest tile; from 4294967295 it would start at 4294967311. Zero, negative and
  // hexadecimal numbers are refused earlier, with the usage text.
  const struct {
    const char* arguments;
    const char* message;
  } cases[] = {
      {"builds", "usage: quorven-map builds OX OY W H [--assets DIR]"},
      {"builds 1 2 3", "usage: quorven-map builds"},
      {"builds 1 2 3 4 5", "usage: quorven-map builds"},
      {"builds 1 2 0 4", "usage: quorven-map builds"},
      {"builds 1 2 3 0", "usage: quorven-map builds"},
      {"builds 1 2 -3 4", "usage: quorven-map builds"},
      {"builds 0x10 2 3 4", "usage: quorven-map builds"},
      {"builds 1 2 3 4 --assets", "usage: quorven-map builds"},
      {"builds --assets /tmp --assets /tmp 1 2 3 4", "usage: quorven-map builds"},
      {"builds 4294967280 0 2 1", "the region leaves the world"},
      {"builds 0 4294967295 1 2", "the region leaves the world"},
      {"builds 1 2 1 1 --assets /nonexistent/quorven-assets", "no assets folder at /nonexistent/quorven-assets"},
  };
  for (const auto& c : cases) {
    const Result r = run_binary(c.arguments);
    // The different refusals share status 2, so the message is what tells them apart.
    EXPECT_EQ(r.status, 2) << c.arguments;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.arguments << ": " << r.out;
  }
  // The last chunk may start on the world's last tile.
  EXPECT_EQ(run({"builds", "4294967264", "0", "2", "1", "--assets", QUORVEN_SOURCE_ASSETS}).status, 0);
}

}  // namespace
