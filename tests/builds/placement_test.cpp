/*
 * Pins the exact strings, rolls and decisions that link a world position to its build file and to
 * what is placed there. Names are checked in both directions: an origin is formatted into a path,
 * and the folder and file names are parsed back into the same origin, so the two functions cannot
 * drift apart unnoticed. For placement, the roll of three known origins is fixed first and the
 * decision per chunk kind after it, so a failure tells whether the roll or the rule built on it
 * has changed.
 */
#include "builds/placement.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "builds/build.h"
#include "builds/user_build_file.h"

namespace {

// The rows cover zero, short values that need padding, the top bit and the largest 32-bit value.
// Without padding 255 would come out as ff, and file names would no longer have one length.
TEST(Hex8, EightLowercaseDigitsWithLeadingZeros) {
  const struct {
    std::uint32_t value;
    const char* text;
  } cases[] = {
      {0u, "00000000"},          {255u, "000000ff"},        {1073741824u, "40000000"}, {2161115136u, "80d00000"},
      {1073741808u, "3ffffff0"}, {0xabcdef01u, "abcdef01"}, {4294967295u, "ffffffff"}, {0x0000a000u, "0000a000"},
  };
  for (const auto& c : cases) EXPECT_EQ(hex8(c.value), c.text) << c.value;
}

TEST(UserBuildPath, NamesTheFileAfterTheOrigin) {
  // 1073741824 is 0x40000000 and 2161115136 is 0x80d00000, so x names the folder and y the file.
  EXPECT_EQ(user_build_path({1073741824u, 2161115136u}), "builds/40000000/80d00000.ub.ron");
  // 16 less than the x above: the borrow runs through the digits, from 40000000 to 3ffffff0.
  EXPECT_EQ(user_build_path({1073741808u, 2161115136u}), "builds/3ffffff0/80d00000.ub.ron");
  EXPECT_EQ(user_build_path({0u, 4294967295u}), "builds/00000000/ffffffff.ub.ron");
}

TEST(UserBuildOrigin, ReadsBackOnlyTheNamesUserBuildPathMakes) {
  const struct {
    const char* folder;
    const char* file;
    bool counts;
    WorldTile origin;
  } cases[] = {
      {"40000000", "80d00000.ub.ron", true, {0x40000000u, 0x80d00000u}},
      {"00000000", "ffffffff.ub.ron", true, {0u, 4294967295u}},
      {"abcdef01", "0000a000.ub.ron", true, {0xabcdef01u, 0x0000a000u}},
      {"4000000", "80d00000.ub.ron", false, {}},     // seven digits
      {"400000000", "80d00000.ub.ron", false, {}},   // nine
      {"40000000", "80D00000.ub.ron", false, {}},    // capitals
      {"4000000g", "80d00000.ub.ron", false, {}},
      {"40000000", "80d00000.ron", false, {}},
      {"40000000", "80d00000.ub.ron~", false, {}},   // an editor's backup
      {"40000000", ".80d00000.ub.ron.swp", false, {}},
      {"40000000", "80d00000.ub.ron.tmp", false, {}},
      {"40000000", ".ub.ron", false, {}},
      {"40000000", "+0d00000.ub.ron", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.folder) + "/" + c.file);
    const std::optional<WorldTile> origin = user_build_origin(c.folder, c.file);
    ASSERT_EQ(origin.has_value(), c.counts);
    // A refused name has no origin, so dereferencing the optional below is valid for accepted rows
    // alone.
    if (!c.counts) continue;
    EXPECT_EQ(*origin, c.origin);
    EXPECT_EQ(user_build_path(*origin), std::string("builds/") + c.folder + "/" + c.file);
    // The key must hold both coordinates without loss. The row with x abcdef01 and y 0000a000
    // would show halves that were swapped or cut short.
    EXPECT_EQ(user_build_key_origin(user_build_key(*origin)), *origin);
  }
}

TEST(TileCountMessage, SaysWhatWasExpectedAndFound) {
  EXPECT_EQ(tile_count_message(250), "expected 256 tile characters, found 250");
  EXPECT_EQ(tile_count_message(0), "expected 256 tile characters, found 0");
}

// The three worked origins: their rolls, and what each kind of chunk there becomes.
TEST(UserBuildLoader, ReaderErrorsBecomeTheLogLineWithPosition) {
  // The position counts from 1: in the second line two spaces and "tiles: " fill columns 1 to 9,
  // so the 7 stands at 2:10.
  const std::string_view text = "UserBuildData(\n  tiles: 7,\n)";
  const Outcome<UserBuildData> loaded = load_user_build_data(std::as_bytes(std::span(text)));
  ASSERT_TRUE(std::holds_alternative<Diagnostic>(loaded));
  EXPECT_EQ(describe("builds/40000000/80d00000.ub.ron", std::get<Diagnostic>(loaded)),
            "builds/40000000/80d00000.ub.ron:2:10: expected a string for `tiles`, found `7`");
}

TEST(PlacementFor, RollDecidesPoiAndOpenOnly) {
  const struct {
    WorldTile origin;
    std::uint32_t roll;
    // UserBuild is the expected answer where the roll picks no build, so it appears here for
    // chunks that the roll passes over.
    Placement poi, open;
  } cases[] = {
      // mod 10 = 6, mod 100 = 76: never a build
      {{1073741824u, 2161115136u}, 3904245076u, Placement::UserBuild, Placement::UserBuild},
      // mod 10 = 0, mod 100 = 50: a Poi there is built, an Open is not
      {{1073741808u, 2161115136u}, 3297683150u, Placement::Build, Placement::UserBuild},
      // mod 100 = 0 (and so mod 10 = 0): both are built
      {{1073741760u, 2161115168u}, 4225553600u, Placement::Build, Placement::Build},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(hex8(c.origin.x) + "," + hex8(c.origin.y));
    // Checked before the placements, since the Poi and Open expectations below are worked out from
    // this exact number.
    EXPECT_EQ(site_roll(c.origin.x, c.origin.y), c.roll);
    EXPECT_EQ(placement_for(ChunkKind::Poi, c.origin), c.poi);
    EXPECT_EQ(placement_for(ChunkKind::Open, c.origin), c.open);
    // A solid chunk is never built, even where the roll would build anything.
    EXPECT_EQ(placement_for(ChunkKind::Solid, c.origin), Placement::UserBuild);
    // These kinds give Keep for all three origins, even for roll 4225553600, which builds both a
    // Poi and an Open.
    for (const ChunkKind kind : {ChunkKind::Mixed, ChunkKind::Pending, ChunkKind::Settled}) {
      EXPECT_EQ(placement_for(kind, c.origin), Placement::Keep) << chunk_kind_name(kind);
    }
  }
}

}  // namespace
