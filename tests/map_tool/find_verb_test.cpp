// `quorven-map find` against a brute-force scan of a small area made with the
// `builds` verb, for every kind of chunk it finds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "map_cli.h"
#include "placement_support.h"
#include "viewer.h"

namespace {

using map_cli::lines;
using map_cli::Result;
using map_cli::run;

// Both are multiples of 16, the width of a chunk, so the centre is a chunk's corner and the
// offsets to other listed chunks divide by 16 exactly.
constexpr std::uint32_t centre_x = 0x40000000, centre_y = 0x80d00000;
constexpr std::int64_t radius = 30;  // chunks: the nearest of every kind lies within

// One chunk as the builds verb lists it.
struct Listed {
  std::uint32_t x, y;
  std::string kind;    // Poi, Open, Solid
  std::string status;  // build, missing, ok, error: ...
};

std::vector<Listed> builds_around(const std::string& assets) {
  // The radius is 64 bits wide, so the subtraction is too: 0x40000000 - 30 * 16 is 0x3ffffe20, the
  // square's first column. A side of 61 chunks puts the centre chunk in the middle.
  const std::string ox = std::to_string(centre_x - radius * 16), oy = std::to_string(centre_y - radius * 16);
  const std::string side = std::to_string(2 * radius + 1);
  const Result r = run({"builds", ox, oy, side, side, "--assets", assets});
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<Listed> listed;
  for (const std::string& line : lines(r.out)) {
    std::istringstream in(line);
    std::string x, y, kind, path_or_build;
    in >> x >> y >> kind >> path_or_build;
    std::string status = path_or_build;
    // When the fourth word is not "build" it is a path, and the rest of the line is the status,
    // taken whole because an error message contains spaces.
    if (path_or_build != "build") std::getline(in >> std::ws, status);
    listed.push_back({static_cast<std::uint32_t>(std::stoul(x, nullptr, 16)),
                      static_cast<std::uint32_t>(std::stoul(y, nullptr, 16)), kind, status});
  }
  return listed;
}

// The words overlap: "asks" takes each chunk whose status is not "build", so it also covers what
// "user-build" and "failed" match, while a missing file is matched by "asks" but by neither of
// those. An unknown word fails the test rather than passing as no match.
bool is(const std::string& what, const Listed& c) {
  if (what == "poi") return c.kind == "Poi";
  if (what == "open") return c.kind == "Open";
  if (what == "solid") return c.kind == "Solid";
  if (what == "poi-build") return c.kind == "Poi" && c.status == "build";
  if (what == "open-build") return c.kind == "Open" && c.status == "build";
  if (what == "asks") return c.status != "build";
  if (what == "user-build") return c.status == "ok";
  if (what == "failed") return c.status.starts_with("error");
  ADD_FAILURE() << what;
  return false;
}

// The lines find should print: every matching chunk within the radius,
// nearest first, then lower rows, then columns further left.
std::vector<std::string> expected_lines(const std::vector<Listed>& listed, const std::string& what, std::int64_t within) {
  std::vector<std::tuple<std::int64_t, std::uint32_t, std::uint32_t, std::string>> found;
  for (const Listed& c : listed) {
    // Widened first, since a chunk left of the centre would wrap in 32 bits: x = 0x3ffffff0 gives
    // -16 / 16 = -1.
    const std::int64_t dx = (std::int64_t{c.x} - centre_x) / 16, dy = (std::int64_t{c.y} - centre_y) / 16;
    // Compared as whole squares, so the edge counts exactly: (18, 24) gives 900 and is within 30,
    // while the square's corner (30, 30) gives 1800 and is left out.
    if (dx * dx + dy * dy > within * within || !is(what, c)) continue;
    char distance[32];
    std::snprintf(distance, sizeof distance, "%.1f", std::hypot(double(dx), double(dy)));
    char line[128];
    std::snprintf(line, sizeof line, "%08x %08x %s %s quorven --at 0x%08x,0x%08x", c.x, c.y, c.kind.c_str(), distance,
                  c.x, c.y);
    // The sort key is the exact square, not the printed distance: 800 and 801 both print as 28.3
    // yet have a fixed order. Row and column come next to settle ties.
    found.emplace_back(dx * dx + dy * dy, c.y, c.x, line);
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> out;
  for (const auto& f : found) out.push_back(std::get<3>(f));
  return out;
}

class FindVerb : public ::testing::Test {
 protected:
  void SetUp() override {
    // User build files on chunks that ask: two placeable (one in the corner
    // of the square, beyond the radius) and one refused, in the middle; and
    // one on a chunk that does not ask, which nothing finds.
    const auto listed = builds_around(assets.path().string());
    std::vector<Listed> asking, built;
    for (const Listed& c : listed) (c.status == "build" ? built : asking).push_back(c);
    // Three is the least for which the indices 0, size / 2 and size / 2 + 1 below are valid and
    // distinct; a failure here makes gtest skip the test body.
    ASSERT_GE(asking.size(), 3u);
    const auto path_of = [&](const Listed& c) { return assets.path() / user_build_path({c.x, c.y}); };
    placement_test::write_file(path_of(asking[0]), placement_test::user_build_file(placement_test::staircase_picture()));
    placement_test::write_file(path_of(asking[asking.size() / 2]),
                               placement_test::user_build_file(placement_test::staircase_picture()));
    placement_test::write_file(path_of(asking[asking.size() / 2 + 1]), "UserBuildData(tiles: \"#\")\n");
    if (!built.empty()) {
      placement_test::write_file(path_of(built[0]), placement_test::user_build_file(placement_test::staircase_picture()));
    }
    // Listed again because the files just written change the statuses; the first listing served
    // only to choose the chunks.
    listed_ = builds_around(assets.path().string());
  }

  Result find(const std::string& what, std::int64_t within, std::uint32_t count) {
    // The place lies 5 and 7 past the centre chunk's corner, yet expected_lines measures from the
    // corner, so a find that measured from the place itself would print other distances.
    return run({"find", what, "near", std::to_string(centre_x + 5), std::to_string(centre_y + 7), "--within",
                std::to_string(within), "--count", std::to_string(count), "--assets", assets.path().string()});
  }

  quorven_test::TempDir assets;
  std::vector<Listed> listed_;
};

TEST_F(FindVerb, FindsWhatABruteForceScanFindsForEveryKind) {
  std::size_t non_empty = 0;
  for (const std::string what : {"poi", "open", "solid", "poi-build", "open-build", "asks", "user-build", "failed"}) {
    SCOPED_TRACE(what);
    const std::vector<std::string> expected = expected_lines(listed_, what, radius);
    // The square has 61 * 61 = 3721 chunks, so a count of 10000 cuts nothing off.
    const Result all = find(what, radius, 10000);
    EXPECT_EQ(lines(all.out), expected);
    if (expected.empty()) {
      EXPECT_EQ(all.status, 1);
      EXPECT_EQ(all.err, "quorven-map find: no " + what + " chunk within 30 chunks of 0x40000005,0x80d00007\n");
      continue;
    }
    ++non_empty;
    EXPECT_EQ(all.status, 0) << all.err;
    EXPECT_EQ(all.err, "");
    // The nearest few are the first few, ties in the same order.
    const Result three = find(what, radius, 3);
    EXPECT_EQ(three.status, 0);
    EXPECT_EQ(lines(three.out),
              std::vector<std::string>(expected.begin(), expected.begin() + std::min<std::size_t>(3, expected.size())));
  }
  // Without this, a kind absent from the area would pass on its error message alone, with its
  // order and count untested.
  EXPECT_EQ(non_empty, 8u);
}

TEST_F(FindVerb, WithinBoundsTheSearch) {
  for (const std::int64_t within : {0, 1, 2, 4}) {
    SCOPED_TRACE(within);
    // The status is not checked, because a small radius may hold no hit; 0 leaves just the centre
    // chunk.
    const Result r = find("asks", within, 10000);
    EXPECT_EQ(lines(r.out), expected_lines(listed_, "asks", within));
  }
  // The area holds hits both nearer and farther than 2.5 chunks.
  EXPECT_LT(expected_lines(listed_, "asks", 2).size(), expected_lines(listed_, "asks", radius).size());
}

TEST(FindVerbWords, NearTakesAnyPlaceForm) {
  const Result decimal = run({"find", "asks", "near", "1073741824", "2161115136", "--assets", QUORVEN_SOURCE_ASSETS});
  ASSERT_EQ(decimal.status, 0) << decimal.err;
  // The decimal pair above is 0x40000000, 0x80d00000. The second form lies 15 further each way,
  // still inside the same 16-wide chunk, so the whole output must match.
  for (const char* place : {"0x40000000,0x80d00000", "quorven:0x4000000f,0x80d0000f", "#28/1073741824/2161115136"}) {
    const Result r = run({"find", "asks", "near", place, "--assets", QUORVEN_SOURCE_ASSETS});
    EXPECT_EQ(r.out, decimal.out) << place;
  }
}

// Messages are matched as parts of the error text, so an entry may give just a piece of it. The
// 4294967296 is 2^32, one past the largest 32-bit coordinate.
TEST(FindVerbWords, BadArgumentsExitWith2AndSayWhy) {
  const struct {
    std::vector<std::string_view> args;
    const char* message;
  } cases[] = {
      {{"find"}, "quorven-map find: what to find: poi, open, solid, poi-build, open-build, asks, user-build, failed\n"},
      {{"find", "cave", "near", "1", "2"}, "quorven-map find: cannot find \"cave\": one of poi, open, solid"},
      {{"find", "poi"}, "quorven-map find: expected near X Y after what to find\n"},
      {{"find", "poi", "near", "1"}, "quorven-map find: \"1\" is not a place: expected X,Y\n"},
      {{"find", "poi", "at", "1", "2"}, "quorven-map find: expected near X Y after what to find\n"},
      {{"find", "poi", "near", "1", "4294967296"}, "lies outside the world"},
      {{"find", "poi", "near", "1", "2", "--within", "-1"}, "--within must be 0 to 100000, not \"-1\""},
      {{"find", "poi", "near", "1", "2", "--count", "0"}, "--count must be 1 to 10000, not \"0\""},
      {{"find", "poi", "near", "1", "2", "--radius", "3"}, "unknown option --radius"},
      {{"find", "poi", "near", "1", "2", "--assets", "/nonexistent/assets"}, "no assets folder at /nonexistent/assets"},
  };
  for (const auto& c : cases) {
    const Result r = run(c.args);
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

TEST(MapHelp, HelpAndVersionGoToStandardOutputWithStatus0) {
  const Result help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("Usage: quorven-map VERB ARGUMENTS\n")) << help.out;
  for (const char* verb : {"chunk", "builds", "render", "serve", "tiles", "find"}) {
    // The spaces on both sides make the verb match as a whole word in an indented usage line.
    EXPECT_NE(help.out.find("  quorven-map " + std::string(verb) + " "), std::string::npos) << verb;
  }
  EXPECT_NE(help.out.find("  --help "), std::string::npos);
  EXPECT_NE(help.out.find("  --version "), std::string::npos);
  const Result verb = run({"find", "--help"});
  EXPECT_EQ(verb.status, 0);
  EXPECT_TRUE(verb.out.starts_with("Usage: quorven-map find WHAT near X Y [--within R] [--count N] [--assets DIR]\n"));
  const Result version = map_cli::run_binary("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(version.out.starts_with("quorven-map ")) << version.out;
  EXPECT_EQ(std::count(version.out.begin(), version.out.end(), '\n'), 1);
  EXPECT_EQ(help.err + verb.err, "");
}

}  // namespace
