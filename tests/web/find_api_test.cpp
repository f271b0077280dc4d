// The page's searches: /api/find gives what `quorven-map find` prints, as
// JSON; /api/place reads the places the search box takes.
#include "web/find_api.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "base/worker_pool.h"
#include "maps/build_index.h"
#include "maps/find.h"

namespace {

// The index is read on the first call and kept until the program ends, so the tests share one
// copy. The assets folder must yield an index, as the result is dereferenced at once.
const BuildIndex& committed_builds() {
  static const auto index = BuildIndex::read(QUORVEN_SOURCE_ASSETS);
  return *index;
}

WorkerPool& search_pool() {
  static WorkerPool pool(2);
  return pool;
}

// One coordinate is decimal and the other hexadecimal, so both notations must parse. The request
// leaves out within, and the answer has to report the 1000 that was used.
TEST(FindApi, AnswersWhatTheMapToolPrints) {
  const ApiAnswer a = find_api({{"what", "poi-build"}, {"x", "1073741824"}, {"y", "0x80d00000"}, {"count", "2"}},
                               committed_builds(), search_pool());
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(a.content_type, "application/json");
  // The same search made directly (the search itself is held to a
  // brute-force scan by the map tool's tests), written out field by field.
  WorkerPool pool(1);
  // Searches with a pool built with 1 where the request used one built with 2; the hits and their
  // order must not depend on that.
  const auto hits = find_nearest({FindWhat::PoiBuild, {1073741824, 2161115136}, 1000, 2}, committed_builds(), pool);
  ASSERT_EQ(hits.size(), 2u);
  std::string expected_hits;
  for (const FindHit& hit : hits) {
    // Eight hex digits and the terminating zero make nine characters.
    char hx[9], hy[9], distance[16];
    std::snprintf(hx, sizeof hx, "%08x", hit.origin.x);
    std::snprintf(hy, sizeof hy, "%08x", hit.origin.y);
    // Hits carry the squared distance; the answer gives its root to one decimal, so a square of 2
    // reads 1.4.
    std::snprintf(distance, sizeof distance, "%.1f", std::sqrt(double(hit.distance_squared)));
    if (!expected_hits.empty()) expected_hits += ',';
    // The bodies are compared as text, so field order, spacing and the zero-padded hex all count.
    expected_hits += "{\"x\":" + std::to_string(hit.origin.x) + ",\"y\":" + std::to_string(hit.origin.y) +
                     ",\"hex\":[\"" + hx + "\",\"" + hy + "\"],\"kind\":\"Poi\",\"distance\":" + distance +
                     ",\"link\":\"quorven:0x" + hx + ",0x" + hy + "\"}";
  }
  EXPECT_EQ(a.body, "{\"what\":\"poi-build\",\"near\":{\"x\":1073741824,\"y\":2161115136},\"within\":1000,\"hits\":[" +
                        expected_hits + "]}");
}

// A valid search without hits is still a 200 with the full envelope, not an error.
TEST(FindApi, NothingFoundIsAnEmptyList) {
  const ApiAnswer a =
      find_api({{"what", "failed"}, {"x", "0"}, {"y", "0"}, {"within", "3"}}, committed_builds(), search_pool());
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.body, "{\"what\":\"failed\",\"near\":{\"x\":0,\"y\":0},\"within\":3,\"hits\":[]}");
}

// The numeric cases lie one step outside their range: 4294967296, 2001 and 0. Reasons are plain
// text ending in a line feed, unlike the JSON of a successful answer.
TEST(FindApi, BadRequestsGet400AndAReason) {
  const struct {
    ApiParams params;
    const char* reason;
  } cases[] = {
      {{{"x", "1"}, {"y", "2"}}, "give what to find and the world tile as ?what=..&x=..&y=..\n"},
      {{{"what", "gold"}, {"x", "1"}, {"y", "2"}}, "cannot find \"gold\": one of poi, open, solid, poi-build, "
                                                   "open-build, asks, user-build, failed\n"},
      {{{"what", "poi"}, {"x", "1"}, {"y", "4294967296"}},
       "\"1,4294967296\" lies outside the world: tiles run from 0 to 4294967295 (0xffffffff)\n"},
      {{{"what", "poi"}, {"x", "1"}, {"y", "2"}, {"within", "2001"}}, "within must be 0 to 2000 chunks\n"},
      {{{"what", "poi"}, {"x", "1"}, {"y", "2"}, {"count", "0"}}, "count must be 1 to 100\n"},
  };
  for (const auto& c : cases) {
    const ApiAnswer a = find_api(c.params, committed_builds(), search_pool());
    EXPECT_EQ(a.status, 400);
    EXPECT_EQ(a.body, c.reason);
    EXPECT_EQ(a.content_type, "text/plain; charset=utf-8");
  }
}

// Without a scale the zoom is null; scale=4 gives zoom 26. The link is rewritten in one form, with
// eight hex digits for each coordinate and no scale, so 5,6 becomes 0x00000005,0x00000006.
TEST(PlaceApi, ReadsEveryPlaceForm) {
  EXPECT_EQ(place_api({{"text", "0x40001230,0x80d0ff00"}}).body,
            "{\"x\":1073746480,\"y\":2161180416,\"zoom\":null,\"link\":\"quorven:0x40001230,0x80d0ff00\"}");
  EXPECT_EQ(place_api({{"text", "quorven:5,6?scale=4"}}).body,
            "{\"x\":5,\"y\":6,\"zoom\":26,\"link\":\"quorven:0x00000005,0x00000006\"}");
  const ApiAnswer bad = place_api({{"text", "here"}});
  EXPECT_EQ(bad.status, 400);
  EXPECT_EQ(bad.body, "\"here\" is not a place: expected X,Y\n");
}

}  // namespace
