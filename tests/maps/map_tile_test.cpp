/*
 * Checks map tiles against the map export. A tile address is turned into the world region it
 * covers, the exporter renders that region, and the two pictures must match byte for byte:
 * directly from zoom 24 up, and through block averages or single sampled chunks below that. One
 * tiler and one index of the committed builds are shared by the tests, while tests that write
 * build files use a scratch folder and an index of their own. The remaining tests hold the address
 * arithmetic, the address parser, and the rereading and stamps of the build index to their rules.
 */
#include "maps/map_tile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "base/worker_pool.h"
#include "map_support.h"
#include "maps/build_index.h"
#include "viewer.h"

namespace {

using namespace map_render_test;
using quorven_test::TempDir;

// World tiles along one side of the world. The type has to be 64 bits wide because 2^32 itself
// does not fit in 32.
constexpr std::uint64_t world = std::uint64_t{1} << 32;

// Made on the first call and kept until the program ends, so the reference stays valid from one
// test to the next.
const MapTiler& tiler() {
  static const MapTiler made(source_atlas());
  return made;
}

// The static keeps what read() returned, so the reference to its target outlives the call.
const BuildIndex& committed_builds() {
  static const auto index = BuildIndex::read(source_assets());
  return *index;
}

// The tile of zoom z whose area holds world tile (column, row), worked out
// from the addressing alone: x counts columns from the left, y rows down
// from the top of the world.
MapTileAddress tile_holding(std::uint32_t z, std::uint64_t column, std::uint64_t row) {
  // Rows count up from the bottom but y counts down from the top, hence world - 1 - row; without
  // the - 1, row 0 would land one past the last tile. At zoom 24 side is 256, so the start
  // (0x40000000, 0x80d00000) gives x = 4194304 and y = 0x7f2fffff / 256 = 8335359.
  const std::uint64_t side = world >> z;
  return {z, static_cast<std::uint32_t>(column / side), static_cast<std::uint32_t>((world - 1 - row) / side)};
}

// The export of the same area: side/16 chunks each way from its bottom-left chunk.
MapRegion region_of(MapTileAddress a) {
  const std::uint64_t side = world >> a.z;
  const std::uint64_t left = a.x * side;
  // The bottom edge of tile y is the top edge of tile y + 1. For y = 8335359 at zoom 24 this is
  // 2^32 - 8335360 * 256 = 0x80d00000. At zoom 0 the product is 2^32, which only the 64-bit side
  // can hold.
  const std::uint64_t bottom = world - (a.y + 1) * side;
  // Holds for zooms 0 to 28: at 28 the side is 16 tiles and this is one chunk, while a zoom of 29
  // would give 0.
  const auto chunks = static_cast<std::uint32_t>(side / 16);
  return {{static_cast<std::uint32_t>(left), static_cast<std::uint32_t>(bottom)}, chunks, chunks};
}

// The sizes are compared as well as the bytes, since images of different shape can hold equally
// many bytes.
bool same_pixels(const engine::Image& a, const engine::Image& b) {
  return a.width == b.width && a.height == b.height && a.rgba == b.rgba;
}

// The rounded average of each block x block square of an image.
engine::Image block_averages(const engine::Image& image, std::uint32_t block) {
  // Both sides of the image should be multiples of block; the division drops any columns and rows
  // left over.
  engine::Image out{image.width / block, image.height / block, {}};
  out.rgba.resize(std::size_t{out.width} * out.height * 4);
  const std::uint32_t n = block * block;
  for (std::uint32_t y = 0; y < out.height; ++y) {
    for (std::uint32_t x = 0; x < out.width; ++x) {
      for (std::uint32_t c = 0; c < 4; ++c) {
        std::uint32_t sum = 0;
        for (std::uint32_t by = 0; by < block; ++by) {
          for (std::uint32_t bx = 0; bx < block; ++bx) {
            sum += image.rgba[((std::size_t{y} * block + by) * image.width + x * block + bx) * 4 + c];
          }
        }
        // Adding n / 2 first rounds to the nearest value, halves up: for block 2, the bytes 1, 2,
        // 2, 1 sum to 6 and give (6 + 2) / 4 = 2. With block 16 the sum is at most 255 * 256, far
        // inside 32 bits.
        out.rgba[(std::size_t{y} * out.width + x) * 4 + c] = static_cast<std::uint8_t>((sum + n / 2) / n);
      }
    }
  }
  return out;
}

struct ScratchAssets {
  TempDir dir;
  // copy_file throws when the copy fails, so a test never goes on with a folder that lacks its
  // atlas.
  ScratchAssets() { std::filesystem::copy_file(source_assets() / "atlas.png", dir.path() / "atlas.png"); }
  const std::filesystem::path& path() const { return dir.path(); }
  void put(WorldTile origin, std::string_view content) const { write_file(path() / user_build_path(origin), content); }
};

// Sixteen rows of 16 characters, from one '#' in the top row to 16 in the bottom one. The picture
// differs from its own upside-down and mirrored forms, so swapped axes or a wrong row order show
// up.
std::vector<std::string> staircase() {
  std::vector<std::string> rows;
  for (std::size_t r = 0; r < 16; ++r) rows.push_back(std::string(r + 1, '#') + std::string(15 - r, ' '));
  return rows;
}

// A tile is 256 pixels wide, so from zoom 24 up each world tile gets 2^(z - 24) pixels: 1 at zoom
// 24, 8 at 27 and 16 at 28. The tile_px of each case has to follow its zoom this way, or the sizes
// would not match.
TEST(MapTile, ExactZoomsAreTheExportPixelForPixel) {
  WorkerPool pool(2);
  const WorldTile start = start_chunk(0, 0);
  const WorldTile user_build = start_chunk(1, 0);  // one of the committed drawings
  const struct {
    MapTileAddress address;
    std::uint32_t tile_px;
  } cases[] = {
      {tile_holding(28, user_build.x, user_build.y), 16},
      {tile_holding(28, start.x, start.y), 16},
      {tile_holding(27, start.x - 1, start.y - 1), 8},
      {tile_holding(24, start.x, start.y), 1},
      {tile_holding(24, start.x - 16, start.y + 16), 1},
      // The world's corners: the top-right and bottom-left chunks.
      {{28, (1u << 28) - 1, 0}, 16},
      {{28, 0, (1u << 28) - 1}, 16},
      {{26, (1u << 26) - 1, (1u << 26) - 1}, 4},
  };
  for (const auto& c : cases) {
    const MapRegion region = region_of(c.address);
    SCOPED_TRACE("tile " + std::to_string(c.address.z) + "/" + std::to_string(c.address.x) + "/" +
                 std::to_string(c.address.y));
    const engine::Image tile = tiler().make(c.address, committed_builds(), &pool);
    ASSERT_EQ(tile.width, 256u);
    ASSERT_EQ(tile.height, 256u);
    EXPECT_TRUE(same_pixels(tile, render(region, source_assets(), c.tile_px).image));
  }
}

TEST(MapTile, AveragedZoomsAverageTheOnePixelColours) {
  WorkerPool pool(2);
  const WorldTile start = start_chunk(0, 0);
  // z = 22: every pixel is a 4 x 4 block of the whole tile's export at one pixel per tile.
  const MapTileAddress z22 = tile_holding(22, start.x, start.y);
  // A zoom 22 tile spans 1024 world tiles, or 64 chunks, each way. The export is thus 1024 x 1024
  // pixels, and blocks of 4 bring it down to 256 x 256.
  EXPECT_TRUE(same_pixels(tiler().make(z22, committed_builds(), &pool),
                          block_averages(render(region_of(z22), source_assets(), 1).image, 4)));

  // z = 20: one pixel per chunk; its top and bottom rows of chunks, exported on their own.
  const MapTileAddress z20 = tile_holding(20, start.x, start.y);
  const engine::Image tile = tiler().make(z20, committed_builds(), &pool);
  const MapRegion whole = region_of(z20);
  for (const std::uint32_t row : {0u, 255u}) {
    // Pixel rows count from the top and chunk rows from the bottom: pixel row 0 is chunk row 255
    // and pixel row 255 is chunk row 0. A band of 256 x 1 chunks renders to 4096 x 16 pixels and
    // averages to 256 x 1, which avoids rendering all 65536 chunks.
    const MapRegion band{{whole.origin.x, whole.origin.y + 16 * (255 - row)}, 256, 1};
    const engine::Image expected = block_averages(render(band, source_assets(), 1).image, 16);
    EXPECT_TRUE(same_pixels(crop(tile, 0, row, 256, 1), expected)) << "pixel row " << row;
  }
}

TEST(MapTile, SampledZoomsShowTheChunkUnderEachPixelCentre) {
  WorkerPool pool(2);
  const WorldTile start = start_chunk(0, 0);
  const MapTileAddress tiles[] = {tile_holding(19, start.x, start.y), {12, 1234, 3000}, {0, 0, 0}};
  const std::uint32_t pixels[][2] = {{0, 0}, {255, 0}, {0, 255}, {255, 255}, {128, 128}, {17, 200}};
  for (const MapTileAddress& address : tiles) {
    const engine::Image tile = tiler().make(address, committed_builds(), &pool);
    const std::uint64_t side = world >> address.z;
    // World tiles per pixel: 32 at zoom 19, 4096 at zoom 12 and 2^24 at zoom 0. One pixel covers
    // at least 2 x 2 chunks, and just one of them gives the colour.
    const std::uint64_t per_pixel = side / 256;
    for (const auto& [px, py] : pixels) {
      SCOPED_TRACE("zoom " + std::to_string(address.z) + ", pixel " + std::to_string(px) + "," + std::to_string(py));
      // The centre of the pixel, in world tiles from the left and from the
      // bottom, and the chunk whose corner it is.
      const std::uint64_t centre_x = address.x * side + px * per_pixel + per_pixel / 2;
      // Subtracted from world because py runs down while world rows run up. Half a pixel is a
      // multiple of 16 at these zooms, so the centre lies on a chunk corner and the chunk chosen
      // is the one above and to the right of it.
      const std::uint64_t centre_y = world - address.y * side - py * per_pixel - per_pixel / 2;
      const WorldTile chunk{static_cast<std::uint32_t>(centre_x / 16 * 16),
                            static_cast<std::uint32_t>(centre_y / 16 * 16)};
      // The chunk at one pixel per tile is 16 x 16 pixels, so its average is the single pixel
      // expected in the map tile.
      const engine::Image one = block_averages(render({chunk, 1, 1}, source_assets(), 1).image, 16);
      EXPECT_TRUE(same_pixels(crop(tile, px, py, 1, 1), one));
    }
  }
}

TEST(MapTile, UserBuildShowsFromTheIndex) {
  const std::vector<WorldTile> eligible = user_build_origins({start_chunk(-8, -5), 16, 10});
  ASSERT_FALSE(eligible.empty());
  const WorldTile target = eligible.front();
  ScratchAssets assets;
  // Read before the build file is written, so this index does not know the build although the file
  // exists by the time tiles are made.
  const auto empty = BuildIndex::read(assets.path());
  assets.put(target, user_build_file(staircase()));
  const auto index = BuildIndex::read(assets.path());
  // A full reread finds the new file but returns its result apart: empty itself must stay without
  // the build for the comparisons below.
  EXPECT_EQ(empty->reread({true, {}})->entries().size(), 1u);
  for (const std::uint32_t z : {28u, 25u, 22u}) {
    SCOPED_TRACE("zoom " + std::to_string(z));
    const MapTileAddress address = tile_holding(z, target.x, target.y);
    const engine::Image with = tiler().make(address, *index);
    EXPECT_FALSE(same_pixels(with, tiler().make(address, *empty)));
    // Below zoom 24 a world tile gets less than one pixel, so no tile_px fits and z - 24 would
    // wrap around as an unsigned shift count.
    if (z >= 24) {
      EXPECT_TRUE(same_pixels(with, render(region_of(address), assets.path(), 1u << (z - 24)).image));
    }
  }
}

TEST(MapTile, SameForAnyThreadCount) {
  const WorldTile start = start_chunk(0, 0);
  WorkerPool two(2), three(3);
  // Zooms 28 and 24 draw whole pixels per world tile, 22 averages tiles and 15 samples chunks, so
  // each way of making a tile is run with and without a pool.
  for (const std::uint32_t z : {28u, 24u, 22u, 15u}) {
    SCOPED_TRACE("zoom " + std::to_string(z));
    const MapTileAddress address = tile_holding(z, start.x, start.y);
    const engine::Image alone = tiler().make(address, committed_builds());
    EXPECT_TRUE(same_pixels(alone, tiler().make(address, committed_builds(), &two)));
    EXPECT_TRUE(same_pixels(alone, tiler().make(address, committed_builds(), &three)));
  }
}

TEST(MapTileAddress, AreasFollowTheAddressing) {
  const struct {
    MapTileAddress address;
    std::uint64_t left, bottom, side;
  } cases[] = {
      {{0, 0, 0}, 0, 0, world},
      {{1, 1, 1}, world / 2, 0, world / 2},
      {{1, 0, 0}, 0, world / 2, world / 2},
      {{28, 5, 0}, 80, world - 16, 16},
      {{28, (1u << 28) - 1, (1u << 28) - 1}, world - 16, 0, 16},
      {{24, 4194304, 8335359}, 0x40000000, 0x80d00000, 256},
  };
  // The expected edges are written out in the table instead of taken from region_of, so an error
  // shared with that helper cannot hide here.
  for (const auto& c : cases) {
    const MapTileArea area = map_tile_area(c.address);
    EXPECT_EQ(area.left, c.left) << c.address.z << "/" << c.address.x << "/" << c.address.y;
    EXPECT_EQ(area.bottom, c.bottom) << c.address.z << "/" << c.address.x << "/" << c.address.y;
    EXPECT_EQ(area.side, c.side) << c.address.z << "/" << c.address.x << "/" << c.address.y;
  }
}

// Zoom z has 2^z tiles each way, so x and y end at 2^z - 1: at zoom 3, 7 is accepted and 8
// refused. Signs, fractions, hexadecimal and empty text are refused too, as is 4294967296, the
// first value beyond 32 bits.
TEST(MapTileAddress, ParsesOnlyTilesOfTheWorld) {
  const struct {
    const char *z, *x, *y;
    const char* problem;  // a piece of the message, or null when valid
  } cases[] = {
      {"0", "0", "0", nullptr},
      {"28", "268435455", "268435455", nullptr},
      {"3", "7", "0", nullptr},
      {"29", "0", "0", "zoom 29 is beyond the largest, 28"},
      {"3", "8", "0", "x and y run from 0 to 7"},
      {"3", "0", "8", "x and y run from 0 to 7"},
      {"0", "1", "0", "x and y run from 0 to 0"},
      {"", "0", "0", "zoom \"\" is not a whole number"},
      {"-1", "0", "0", "zoom \"-1\" is not"},
      {"1", "+1", "0", "x \"+1\" is not"},
      {"1", "0", "1.0", "y \"1.0\" is not"},
      {"1", "0x1", "0", "x \"0x1\" is not"},
      {"4294967296", "0", "0", "from 0 to 4294967295"},
      {"12", "99999999999999999999999999999", "0", "x \"999999999999999999999999...\" is not"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.z) + "/" + c.x + "/" + c.y);
    const Outcome<MapTileAddress> parsed = parse_map_tile_address(c.z, c.x, c.y);
    if (!c.problem) {
      // The streamed std::get runs only when the assertion fails, which is when parsed holds a
      // Diagnostic; otherwise it would throw.
      ASSERT_TRUE(std::holds_alternative<MapTileAddress>(parsed)) << std::get<Diagnostic>(parsed).message;
      EXPECT_EQ(std::get<MapTileAddress>(parsed).z, static_cast<std::uint32_t>(std::stoul(c.z)));
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<Diagnostic>(parsed));
    EXPECT_NE(std::get<Diagnostic>(parsed).message.find(c.problem), std::string::npos)
        << std::get<Diagnostic>(parsed).message;
  }
}

TEST(BuildIndex, ReadsTheFolderAndRereadsChangedFiles) {
  ScratchAssets assets;
  const WorldTile good{0x40000010, 0x80d00000};
  const WorldTile bad{0x40000010, 0x80d00010};
  assets.put(good, user_build_file(staircase()));
  assets.put(bad, "(");
  // Names the viewer would never ask for.
  write_file(assets.path() / "builds/4000001/80d00000.ub.ron", user_build_file(staircase()));
  write_file(assets.path() / "builds/40000010/80D00020.ub.ron", user_build_file(staircase()));
  write_file(assets.path() / "builds/40000010/80d00030.ron", user_build_file(staircase()));

  const auto index = BuildIndex::read(assets.path());
  // Only the two well-named files count. The broken one keeps an entry that carries its complaint,
  // but user_build gives null for it.
  EXPECT_EQ(index->entries().size(), 2u);
  EXPECT_NE(index->user_build(good), nullptr);
  EXPECT_EQ(index->user_build(bad), nullptr);
  EXPECT_EQ(index->entries().at(BuildIndex::key(bad)).complaint,
            user_build_path(bad) + ":1:2: expected a field name or `)`, found end of input");
  EXPECT_EQ(index->user_build({0x40000010, 0x80d00020}), nullptr);
  // Compares the pointers, not the contents: with nothing to reread, no new index is made.
  EXPECT_EQ(index->reread({}), index) << "nothing changed: the same index";

  // Stamps change only for areas that hold a changed file.
  const std::uint64_t around_good = index->stamp(good.x, good.y, 16, 16);
  const std::uint64_t around_bad = index->stamp(bad.x, bad.y, 16, 16);
  EXPECT_NE(around_good, 0u);
  EXPECT_EQ(index->stamp(good.x + 16, good.y, 16, 16), 0u);
  // The stamp depends on the files inside the area and not on its bounds: 16 x 32 tiles from good
  // hold both builds, just as the whole world does.
  EXPECT_EQ(index->stamp(0, 0, world, world), index->stamp(good.x, good.y, 16, 32));

  // Moves the file time on by two seconds and leaves the content alone; the new time by itself has
  // to change the stamp.
  std::filesystem::last_write_time(
      assets.path() / user_build_path(good),
      std::filesystem::last_write_time(assets.path() / user_build_path(good)) + std::chrono::seconds(2));
  const auto touched = index->reread({false, {BuildIndex::key(good)}});
  EXPECT_NE(touched->stamp(good.x, good.y, 16, 16), around_good);
  EXPECT_EQ(touched->stamp(bad.x, bad.y, 16, 16), around_bad);
  EXPECT_EQ(index->stamp(good.x, good.y, 16, 16), around_good) << "an index never changes once read";
  // Only the named files are read: the bad one is shared, not read again.
  EXPECT_EQ(touched->entries().at(BuildIndex::key(bad)).complaint, index->entries().at(BuildIndex::key(bad)).complaint);

  // Another picture with the same size and file time is still another stamp.
  std::vector<std::string> flipped = staircase();
  std::reverse(flipped.begin(), flipped.end());
  // Taken before the file is rewritten, because writing sets a new time. Restoring it leaves the
  // content as the only difference.
  const auto time = std::filesystem::last_write_time(assets.path() / user_build_path(good));
  assets.put(good, user_build_file(flipped));
  std::filesystem::last_write_time(assets.path() / user_build_path(good), time);
  const auto redrawn = touched->reread({false, {BuildIndex::key(good)}});
  EXPECT_NE(redrawn->stamp(good.x, good.y, 16, 16), touched->stamp(good.x, good.y, 16, 16));

  std::filesystem::remove(assets.path() / user_build_path(bad));
  // Naming the key of a deleted file drops its entry, so its area goes back to stamp 0, as for an
  // area that never held a file.
  const auto removed = redrawn->reread({false, {BuildIndex::key(bad)}});
  EXPECT_EQ(removed->stamp(bad.x, bad.y, 16, 16), 0u);
  EXPECT_EQ(removed->entries().size(), 1u);
  // Reading only what changed gives what reading everything gives.
  EXPECT_EQ(removed->stamp(0, 0, world, world), BuildIndex::read(assets.path())->stamp(0, 0, world, world));
  EXPECT_EQ(removed->stamp(0, 0, world, world), redrawn->reread({true, {}})->stamp(0, 0, world, world));

  // No folder at all: an empty index, until one appears.
  TempDir bare;
  const auto none = BuildIndex::read(bare.path());
  EXPECT_TRUE(none->entries().empty());
  write_file(bare.path() / user_build_path(good), user_build_file(staircase()));
  // A file that appears later is found both when its key is named and by a full reread, even
  // though the first read saw no builds folder.
  EXPECT_NE(none->reread({false, {BuildIndex::key(good)}})->user_build(good), nullptr);
  EXPECT_NE(none->reread({true, {}})->user_build(good), nullptr);
}

}  // namespace
