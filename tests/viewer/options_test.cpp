// The viewer's command line: what starts, and what stops at once with which
// exit status and words.
#include "viewer/options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "viewer/camera.h"
#include "viewer/view_geometry.h"

namespace {

// Command lines are checked as a table: each row pairs arguments with the options they yield, or
// with the status and error text they stop with, and one loop sends the rows through
// read_viewer_options. Rows that stop leave options at its default, which the loop does not
// compare. A second table, independent of the first, turns tiles into camera places and back to
// confirm the round trip.
struct OptionsCase {
  std::vector<std::string_view> args;
  int status;       // -1: the viewer starts
  std::string err;  // the one line on standard error
  ViewerOptions options = {};
};

// Defaults leave a field unset, so a row names just what its arguments should change.
ViewerOptions starts(std::optional<WorldTile> at = {}, std::optional<double> scale = {},
                     std::optional<std::filesystem::path> assets = {}, bool windowed = false) {
  // Filled by position, so the order here has to follow the order of the fields in ViewerOptions.
  return ViewerOptions{at, scale, std::move(assets), windowed};
}

TEST(ViewerOptions, StartsOrStopsWithTheRightStatusAndLine) {
  // The --assets row keeps a string_view into this string, so it has to outlive the table.
  const std::string assets = QUORVEN_SOURCE_ASSETS;
  // The hexadecimal and decimal rows name the same tile: 0x40001230 is 1073741824 + 4656 =
  // 1073746480. 4294967296 is 2^32, one past the last tile. A quorven: link is accepted without
  // --at as the sole argument, but refused after --windowed. In the last row --help wins over a
  // place that cannot be read.
  const OptionsCase cases[] = {
      {{}, -1, "", starts()},
      {{"--at", "0x40001230,0x80d0ff00"}, -1, "", starts(WorldTile{0x40001230, 0x80d0ff00})},
      {{"--at", "1073746480,2161180416", "--scale", "4"}, -1, "", starts(WorldTile{0x40001230, 0x80d0ff00}, 4.0)},
      {{"--at", "#26/5/6"}, -1, "", starts(WorldTile{5, 6}, 4.0)},
      // --scale wins over the scale a place names, wherever it stands.
      {{"--scale", "2", "--at", "quorven:5,6?scale=8"}, -1, "", starts(WorldTile{5, 6}, 2.0)},
      {{"quorven:0x10,0x20?scale=0.5"}, -1, "", starts(WorldTile{16, 32}, 0.5)},
      {{"--windowed", "--assets", assets}, -1, "", starts({}, {}, assets, true)},
      {{"--at"}, 2, "quorven: --at needs a value (see quorven --help)\n"},
      {{"--at", "40001230, 80d0ff00"}, 2,
       "quorven: \"40001230, 80d0ff00\" is not a place: X and Y must be whole numbers, decimal or 0x hexadecimal "
       "(see quorven --help)\n"},
      {{"--at", "4294967296,0"}, 2,
       "quorven: \"4294967296,0\" lies outside the world: tiles run from 0 to 4294967295 (0xffffffff) (see quorven "
       "--help)\n"},
      {{"quorven:1,99999999999"}, 2,
       "quorven: \"quorven:1,99999999999\" lies outside the world: tiles run from 0 to 4294967295 (0xffffffff) (see "
       "quorven --help)\n"},
      {{"--scale", "0.25"}, 2,
       "quorven: the scale must be a number from 0.5 to 8192, not \"0.25\" (see quorven --help)\n"},
      {{"--at", "1,2", "--at", "3,4"}, 2, "quorven: --at is given twice (see quorven --help)\n"},
      {{"--fullscreen"}, 2, "quorven: unknown option --fullscreen (see quorven --help)\n"},
      {{"-h"}, 2, "quorven: unknown option -h (see quorven --help)\n"},
      {{"1,2"}, 2, "quorven: unexpected argument \"1,2\"; a place goes after --at (see quorven --help)\n"},
      {{"--windowed", "quorven:1,2"}, 2,
       "quorven: unexpected argument \"quorven:1,2\"; a place goes after --at (see quorven --help)\n"},
      {{"--assets", "/nonexistent/assets"}, 2, "quorven: no assets folder at /nonexistent/assets (see quorven --help)\n"},
      {{"--version"}, 0, ""},
      {{"--at", "nowhere", "--help"}, 0, ""},
  };
  for (const OptionsCase& c : cases) {
    std::string joined;
    for (const auto a : c.args) joined += std::string(a) + ' ';
    SCOPED_TRACE(joined);
    const auto read = read_viewer_options(c.args, "9.9.9 (git 12345678)");
    if (c.status < 0) {
      // The streamed std::get runs only when the assertion fails.
      ASSERT_TRUE(std::holds_alternative<ViewerOptions>(read)) << std::get<ViewerExit>(read).err;
      EXPECT_EQ(std::get<ViewerOptions>(read), c.options);
      // Going on would make the std::get<ViewerExit> below throw, as the variant holds options
      // here.
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<ViewerExit>(read));
    const ViewerExit& stop = std::get<ViewerExit>(read);
    EXPECT_EQ(stop.status, c.status);
    EXPECT_EQ(stop.err, c.err);
    // Status 2 means exactly one complete line; for status 0 the error text is empty, so the count
    // is 0.
    EXPECT_EQ(std::count(stop.err.begin(), stop.err.end(), '\n'), c.status == 2 ? 1 : 0);
    // Help and version must print something, while a refused command line leaves standard output
    // empty.
    EXPECT_EQ(stop.out.empty(), c.status == 2);
  }
}

TEST(ViewerOptions, HelpAndVersionGoToStandardOutput) {
  const std::vector<std::string_view> help = {"--help"};
  const ViewerExit h = std::get<ViewerExit>(read_viewer_options(help, "1.0"));
  EXPECT_TRUE(h.out.starts_with("Usage: quorven [OPTION]..."));
  for (const char* option : {"--at PLACE", "--scale S", "--assets DIR", "--windowed", "--help", "--version"}) {
    // The leading newline and two spaces demand that the option starts its own line; a mention
    // within a sentence does not count.
    EXPECT_NE(h.out.find("\n  " + std::string(option)), std::string::npos) << option;
  }
  const std::vector<std::string_view> version = {"--version"};
  EXPECT_EQ(std::get<ViewerExit>(read_viewer_options(version, "1.0 (git 1a2b3c4d)")).out, "quorven 1.0 (git 1a2b3c4d)\n");
}

TEST(CameraPlace, CentresTheCameraOnTheTile) {
  // The anchor is the tile rounded down to 2^20; the camera sits on the
  // tile's centre, 16 units per tile from it, and the tile under that point
  // is the tile asked for.
  const struct {
    WorldTile tile;
    CameraProps props;
    // Exact comparison works even at the far corner: 0xfffff * 16 = 16777200, below 2^24, so a
    // float holds it without rounding.
    float x, y;
  } cases[] = {
      {{0x40000000, 0x80d00000}, {0x40000000, 0x80d00000}, 0.0f, 0.0f},
      {{0x40001230, 0x80d0ff00}, {0x40000000, 0x80d00000}, 0x1230 * 16.0f, 0xff00 * 16.0f},
      {{0, 0}, {0, 0}, 0.0f, 0.0f},
      {{0xffffffff, 0xffffffff}, {0xfff00000, 0xfff00000}, 0xfffff * 16.0f, 0xfffff * 16.0f},
  };
  for (const auto& c : cases) {
    const CameraPlace place = camera_place_of(c.tile);
    EXPECT_EQ(place.props.origin_x, c.props.origin_x);
    EXPECT_EQ(place.props.origin_y, c.props.origin_y);
    EXPECT_EQ(place.x, c.x);
    EXPECT_EQ(place.y, c.y);
    // The way back: camera point to tile offset, then to world tile with the anchor added. The
    // result may be empty, hence the assertion before it is dereferenced.
    const auto shown = inside_world(world_tile_at(place.props, tile_at_camera({place.x, place.y})));
    ASSERT_TRUE(shown);
    EXPECT_EQ(*shown, c.tile);
  }
}

}  // namespace
