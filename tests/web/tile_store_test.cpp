/*
 * Tests the tile store directly, without the HTTP server in front of it. The tests read its
 * counters before and after calls to png to tell a tile that was made from one that was kept or
 * shared. Together they cover simultaneous requests, eviction under a byte budget, and what an
 * ETag depends on.
 */
#include "web/tile_store.h"

#include <gtest/gtest.h>

#include <barrier>
#include <thread>
#include <vector>

#include "map_support.h"
#include "web_support.h"

namespace {

using namespace map_render_test;

TEST(TileStore, OneTileAskedForAtOnceIsMadeOnce) {
  TileStore store(source_atlas(), source_assets());
  constexpr int clients = 8;
  // The barrier lets no thread ask before all eight are running, so that their requests overlap.
  std::barrier start(clients);
  std::vector<std::shared_ptr<const std::string>> got(clients);
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&, c] {
      start.arrive_and_wait();
      // got has its full size already and each thread writes its own slot, so no lock is needed.
      got[static_cast<std::size_t>(c)] = store.png({20, 262144, 520960});
    });
  }
  for (std::thread& t : threads) t.join();
  const TileStoreStats stats = store.stats();
  EXPECT_EQ(stats.made, 1u);
  // One request makes the tile; the other seven either wait for it or find it in the cache,
  // depending on timing.
  EXPECT_EQ(stats.hits + stats.joined, std::uint64_t{clients - 1});
  // Equal pointers mean that the clients share one string, not merely equal bytes.
  for (const auto& png : got) EXPECT_EQ(png.get(), got[0].get());
  EXPECT_EQ(web_test::decode(*got[0]).width, 256u);
}

TEST(TileStore, KeepsTheMostRecentTilesWithinItsBudget) {
  TileStoreOptions options;
  // 65536 bytes, so the check further down requires the largest tile to stay below 16384.
  options.cache_bytes = 64 << 10;
  TileStore store(source_atlas(), source_assets(), options);
  std::size_t largest = 0;
  for (std::uint32_t k = 0; k < 40; ++k) {
    // Walks along 40 neighbouring chunks, each a new address, and the budget must hold after each
    // one, not just at the end.
    largest = std::max(largest, store.png({28, 67108864 + k, 133365759})->size());
    EXPECT_LE(store.stats().cached_bytes, options.cache_bytes);
  }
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
  // Column and row swapped: the tag must depend on their order.
  EXPECT_NE(a.etag({28, 5, 6}), a.etag({28, 6, 5}));
  EXPECT_NE(a.etag({27, 5, 6}), a.etag({28, 5, 6}));
  // Another atlas draws other pixels, so its tiles are other tiles.
  engine::Image changed = source_atlas();
  // A single flipped bit in the middle of the pixels has to be enough to change the tag.
  changed.rgba[changed.rgba.size() / 2] ^= 1;
  TileStore c(changed, source_assets());
  EXPECT_NE(c.etag({28, 5, 6}), a.etag({28, 5, 6}));
}

}  // namespace
