/*
 * Checks that the tile store shares work between requests and that its ETags follow what a tile is
 * drawn from. The first two tests read the store's counters while eight threads ask for one tile
 * and then forty tiles pass through a small cache. The last two compare ETags, first between
 * separate stores, then in one store while a build file is written, replaced and removed.
 */
#include "web/tile_store.h"

#include <gtest/gtest.h>

#include <barrier>
#include <thread>
#include <vector>

#include "builds/placement.h"
#include "map_support.h"
#include "maps/map_tile.h"
#include "viewer.h"
#include "web_support.h"

namespace {

using namespace map_render_test;

TEST(TileStore, OneTileAskedForAtOnceIsMadeOnce) {
  TileStore store(source_atlas(), source_assets());
  constexpr int clients = 8;
  // Holds the threads until all eight have arrived, so that their requests overlap; otherwise the
  // first could finish before the last starts.
  std::barrier start(clients);
  std::vector<std::shared_ptr<const std::string>> got(clients);
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&, c] {
      start.arrive_and_wait();
      got[static_cast<std::size_t>(c)] = store.png({20, 262144, 520960});
    });
  }
  for (std::thread& t : threads) t.join();
  const TileStoreStats stats = store.stats();
  EXPECT_EQ(stats.made, 1u);
  // The seven requests that made nothing count as hits or as joined. Which of the two depends on
  // timing, so only the sum is checked.
  EXPECT_EQ(stats.hits + stats.joined, std::uint64_t{clients - 1});
  // Equal pointers show that the clients share one string and do not hold equal copies.
  for (const auto& png : got) EXPECT_EQ(png.get(), got[0].get());
  EXPECT_EQ(web_test::decode(*got[0]).width, 256u);
}

TEST(TileStore, KeepsTheMostRecentTilesWithinItsBudget) {
  TileStoreOptions options;
  options.cache_bytes = 64 << 10;
  TileStore store(source_atlas(), source_assets(), options);
  std::size_t largest = 0;
  for (std::uint32_t k = 0; k < 40; ++k) {
    largest = std::max(largest, store.png({28, 67108864 + k, 133365759})->size());
    EXPECT_LE(store.stats().cached_bytes, options.cache_bytes);
  }
  // With each tile under 16384 bytes, four fit in the budget of 65536, which the check for at
  // least four cached tiles relies on.
  ASSERT_LT(largest * 4, options.cache_bytes) << "the budget should hold a few tiles";
  TileStoreStats before = store.stats();
  EXPECT_EQ(before.made, 40u);
  EXPECT_GE(before.cached_tiles, 4u);
  store.png({28, 67108864 + 39, 133365759});  // the most recent: kept
  EXPECT_EQ(store.stats().hits, before.hits + 1);
  store.png({28, 67108864, 133365759});  // the first: long gone
  EXPECT_EQ(store.stats().made, before.made + 1);
}

TEST(TileStore, EtagsDifferByAddressAndStayForTheSameInputs) {
  TileStore a(source_atlas(), source_assets());
  TileStore b(source_atlas(), source_assets());
  EXPECT_EQ(a.etag({28, 5, 6}), b.etag({28, 5, 6}));
  EXPECT_NE(a.etag({28, 5, 6}), a.etag({28, 6, 5}));
  EXPECT_NE(a.etag({27, 5, 6}), a.etag({28, 5, 6}));
  // Another atlas draws other pixels, so its tiles are other tiles.
  engine::Image changed = source_atlas();
  changed.rgba[changed.rgba.size() / 2] ^= 1;
  TileStore c(changed, source_assets());
  EXPECT_NE(c.etag({28, 5, 6}), a.etag({28, 5, 6}));
}

// Every way an editor saves reaches the next ETag asked for, with no wait:
// the tiles over the file at every zoom get a new one, a tile beside keeps
// its own, and removing the file gives the first one back.
TEST(TileStore, EtagsOverAChangedUserBuildChangeAtOnce) {
  quorven_test::TempDir assets;
  const std::vector<WorldTile> asking = user_build_origins({start_chunk(1, 0), 1, 1});
  ASSERT_EQ(asking.size(), 1u);
  const WorldTile target = asking[0];
  TileStore store(source_atlas(), assets.path());
  // A map tile at zoom z spans 2^(32 - z) world tiles a side: 16 at zoom 28, 256 at 24 and 2^22 at
  // 10. Its rows run opposite to world y, hence the subtraction from 0xffffffff before the
  // division.
  const MapTileAddress over[] = {{28, target.x / 16, (0xffffffffu - target.y) / 16},
                                 {24, target.x / 256, (0xffffffffu - target.y) / 256},
                                 {10, target.x >> 22, (0xffffffffu - target.y) >> 22}};
  const MapTileAddress beside{28, target.x / 16 + 1, (0xffffffffu - target.y) / 16};
  for (const MapTileAddress& a : over) {
    const MapTileArea area = map_tile_area(a);
    // The ETag checks below mean something only if each address covers the target. The ranges are
    // half open, so a tile on the far edge belongs to the neighbour.
    ASSERT_TRUE(area.left <= target.x && target.x < area.left + area.side) << a.z;
    ASSERT_TRUE(area.bottom <= target.y && target.y < area.bottom + area.side) << a.z;
  }
  std::vector<std::string> first;
  for (const MapTileAddress& a : over) first.push_back(store.etag(a));
  const std::string beside_first = store.etag(beside);

  const std::filesystem::path file = assets.path() / user_build_path(target);
  const auto etags = [&] {
    std::vector<std::string> now;
    for (const MapTileAddress& a : over) now.push_back(store.etag(a));
    return now;
  };
  write_file(file, user_build_file(std::vector<std::string>(16, "################")));
  const std::vector<std::string> written = etags();
  for (std::size_t i = 0; i < written.size(); ++i) EXPECT_NE(written[i], first[i]) << "zoom " << over[i].z;
  EXPECT_EQ(store.etag(beside), beside_first);

  // Written aside and renamed over, as many editors save.
  write_file(file.string() + ".tmp", user_build_file(std::vector<std::string>(16, "#               ")));
  std::filesystem::rename(file.string() + ".tmp", file);
  const std::vector<std::string> renamed = etags();
  for (std::size_t i = 0; i < renamed.size(); ++i) {
    EXPECT_NE(renamed[i], written[i]) << "zoom " << over[i].z;
    EXPECT_NE(renamed[i], first[i]) << "zoom " << over[i].z;
  }

  std::filesystem::remove(file);
  // Equality with the first tags shows that they depend on the present state of the file; a tag
  // built from a count of changes would fail here.
  EXPECT_EQ(etags(), first);
  EXPECT_EQ(store.etag(beside), beside_first);
}

}  // namespace
