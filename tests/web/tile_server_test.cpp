#include "web/tile_server.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "map_support.h"
#include "viewer.h"
#include "web_support.h"
#include "world/generate.h"

namespace {

using namespace map_render_test;
using namespace web_test;

// The z = 28 tile of the viewer's start chunk (0x40000000, 0x80d00000): x is
// 0x40000000 / 16; y counts down from the top of the world to the chunk's top
// row, (2^32 - 0x80d00010) / 16.
constexpr MapTileAddress start_tile{28, 67108864, 133365759};
// The z = 24 tile holding the 16 x 16 chunks just below the start row:
// columns from 0x40000000, rows from 2^32 - (8335360 + 1) * 256 = 0x80cfff00.
constexpr MapTileAddress below_start{24, 4194304, 8335360};

// start_tile, for example, becomes /tiles/28/67108864/133365759.png.
std::string path_of(MapTileAddress a) {
  return "/tiles/" + std::to_string(a.z) + "/" + std::to_string(a.x) + "/" + std::to_string(a.y) + ".png";
}

// Binary mode keeps the bytes as they are, which the comparison of a PNG needs. A file that cannot
// be opened gives an empty string.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An assets folder of its own: the atlas and whatever user builds a test writes.
struct OwnAssets {
  quorven_test::TempDir dir;
  // dir is a member, so the folder exists before this body copies into it, and it is removed
  // together with the struct.
  OwnAssets() { std::filesystem::copy_file(source_assets() / "atlas.png", dir.path() / "atlas.png"); }
};

TEST(TileServer, TilesAreTheRegionExportPixelForPixel) {
  RunningServer running(source_assets());
  const RawReply one_chunk = get(running.port(), path_of(start_tile));
  ASSERT_EQ(one_chunk.status, 200) << one_chunk.body;
  EXPECT_EQ(header(one_chunk, "Content-Type"), "image/png");
  const engine::Image served = decode(one_chunk.body);
  // At zoom 28 a tile shows one chunk: 16 world tiles at 16 pixels each make the 256 pixels of its
  // side.
  const MapImage expected = render({start_chunk(0, 0), 1, 1}, source_assets(), 16);
  EXPECT_EQ(served.width, 256u);
  EXPECT_TRUE(served.rgba == expected.image.rgba);

  const RawReply chunks = get(running.port(), path_of(below_start));
  ASSERT_EQ(chunks.status, 200) << chunks.body;
  // At zoom 24 a tile shows 16 x 16 chunks, 256 world tiles a side, so one pixel for each gives
  // 256 again. The rows run from 0x80cfff00 up to 0x80cfffff, right below the start row
  // 0x80d00000.
  const MapImage region = render({{0x40000000u, 0x80cfff00u}, 16, 16}, source_assets(), 1);
  EXPECT_TRUE(decode(chunks.body).rgba == region.image.rgba);
}

// /api/chunk?x=..&y=.. answers for world tile (x, y): for a chunk of each
// kind near the start, asked about a tile off its diagonal so that x and y
// cannot trade places unseen, the facts are those the generator, placement
// and the assets folder give.
TEST(TileServer, ChunkFactsOfEachKindAreThoseOfTheTileAtXY) {
  RunningServer running(source_assets());
  const char* const kind_keys[] = {"poi", "open", "solid", "mixed"};
  const char* const placement_words[] = {"generated", "build", "user build"};
  bool asked[4] = {};
  for (std::int32_t j = -6; j < 6; ++j) {
    for (std::int32_t i = -10; i < 10; ++i) {
      const WorldTile origin = start_chunk(i, j);
      const ChunkKind kind = generate_chunk(origin.x, origin.y).kind;
      const auto k = static_cast<std::size_t>(kind);
      if (k >= 4 || asked[k]) continue;
      asked[k] = true;
      SCOPED_TRACE(kind_keys[k]);
      const WorldTile tile{origin.x + 3, origin.y + 12};
      const RawReply reply =
          get(running.port(), "/api/chunk?x=" + std::to_string(tile.x) + "&y=" + std::to_string(tile.y));
      ASSERT_EQ(reply.status, 200) << reply.body;
      EXPECT_EQ(header(reply, "Content-Type"), "application/json");
      const Placement placement = placement_for(kind, origin);
      char hex[40];
      std::snprintf(hex, sizeof hex, "\"%08x\",\"%08x\"", origin.x, origin.y);
      const std::string file = placement != Placement::UserBuild                                    ? "not asked"
                               : std::filesystem::exists(source_assets() / user_build_path(origin)) ? "placed"
                                                                                                    : "missing";
      for (const std::string& fact : {
               "\"tile\":{\"x\":" + std::to_string(tile.x) + ",\"y\":" + std::to_string(tile.y) + "}",
               "\"origin\":{\"x\":" + std::to_string(origin.x) + ",\"y\":" + std::to_string(origin.y) + ",\"hex\":[" +
                   hex + "]}",
               "\"kind\":\"" + std::string(kind_keys[k]) + "\"",
               "\"placement\":\"" + std::string(placement_words[static_cast<int>(placement)]) + "\"",
               "\"file\":\"" + file + "\"",
           }) {
        EXPECT_NE(reply.body.find(fact), std::string::npos) << fact << " in " << reply.body;
      }
    }
  }
  for (std::size_t k = 0; k < 4; ++k) EXPECT_TRUE(asked[k]) << "no " << kind_keys[k] << " chunk near the start";
}

// Sends a table of request lines, each on its own connection to the same server, then checks that
// the server still answers. In tile addresses, text that is not a plain decimal number expects
// 400, while a well-formed number outside the world expects 404. Zoom z has columns and rows 0 to
// 2^z - 1, so 4 is the first one too many at zoom 2, and 268435456 at zoom 28. A number too big
// for 64 bits is still a number and expects 404. For /api/chunk a coordinate of 2^32 expects 400
// instead.
TEST(TileServer, BadRequestsGetTheirStatusWithAReasonAndTheServerGoesOn) {
  RunningServer running(source_assets());
  // The zeros alone make a number equal to 0; it is the length of the target that must be
  // answered, with 414.
  const std::string long_path = "/tiles/1/0/" + std::string(20000, '0') + ".png";
  struct Case {
    std::string request_line;  // method and target
    int status;
  };
  const Case cases[] = {
      {"GET /tiles/28/268435455/268435455.png", 200},  // the last tile of the last zoom
      {"HEAD /tiles/28/0/0.png", 200},
      {"GET /tiles/28/0/0.png?cache=no", 200},
      {"GET /tiles/a/0/0.png", 400},
      {"GET /tiles/1/x/0.png", 400},
      {"GET /tiles/1/0/0y.png", 400},
      {"GET /tiles/-1/0/0.png", 400},
      {"GET /tiles/1/-0/0.png", 400},
      {"GET /tiles/1/0/+1.png", 400},
      {"GET /tiles/0x1/0/0.png", 400},
      {"GET /tiles/1.0/0/0.png", 400},
      {"GET /tiles/%31/0/0.png", 400},
      {"GET /tiles//0/0.png", 400},
      {"GET /tiles/29/0/0.png", 404},
      {"GET /tiles/4294967296/0/0.png", 404},
      {"GET /tiles/99999999999999999999/0/0.png", 404},
      {"GET /tiles/2/4/0.png", 404},
      {"GET /tiles/2/0/4.png", 404},
      {"GET /tiles/0/1/0.png", 404},
      {"GET /tiles/28/268435456/0.png", 404},
      {"GET /tiles/1/0/0.jpg", 404},
      {"GET /tiles/1/0/0/0.png", 404},
      {"GET /tiles/1/0.png", 404},
      {"GET /tiles/1/0%2F0.png", 404},
      {"GET /tiles/1%2F0/0.png", 404},
      {"GET /tiles/../../etc/passwd", 404},
      {"GET /../../../../etc/passwd", 404},
      {"GET /leaflet/../../../../etc/passwd", 404},
      {"GET /leaflet/%2e%2e/%2e%2e/%2e%2e/etc/passwd", 404},
      {"GET /leaflet/leaflet.js/..", 404},
      {"GET /atlas.png", 404},
      {"GET /builds/40000010/80d00000.ub.ron", 404},
      {"GET /api/chunk", 400},
      {"GET /api/chunk?x=1", 400},
      {"GET /api/chunk?x=a&y=1", 400},
      {"GET /api/chunk?x=-1&y=1", 400},
      {"GET /api/chunk?x=4294967296&y=1", 400},
      {"GET " + long_path, 414},
      {"POST /", 405},
      {"PUT /tiles/0/0/0.png", 405},
      {"DELETE /tiles/0/0/0.png", 405},
      {"OPTIONS /", 405},
      {"PATCH /", 405},
      {"BREW /", 400},
  };
  for (const Case& c : cases) {
    const RawReply reply =
        send_raw(running.port(), c.request_line + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    // Cutting the request line to 80 characters keeps the path of 20000 zeros out of the failure
    // message.
    EXPECT_EQ(reply.status, c.status) << c.request_line.substr(0, 80) << "\n" << reply.head;
    if (c.status >= 400) {
      // One line of plain text that says why.
      EXPECT_TRUE(header(reply, "Content-Type").starts_with("text/plain")) << c.request_line.substr(0, 80);
      EXPECT_GT(reply.body.size(), 10u) << c.request_line.substr(0, 80);
      // The first line feed must be the last character, so the reason is exactly one line. The
      // size check above comes first because an empty body would make size() - 1 wrap round.
      EXPECT_EQ(reply.body.find('\n'), reply.body.size() - 1) << reply.body;
      EXPECT_EQ(reply.body.find("root:"), std::string::npos);
    }
    // A 405 answer has to name the methods that do work, in the Allow header.
    if (c.status == 405) {
      EXPECT_EQ(header(reply, "Allow"), "GET, HEAD");
    }
    if (c.request_line.starts_with("HEAD")) {
      // HEAD gets the length that GET would announce but no body; more than 1000 bytes shows that
      // it is the length of a real tile.
      EXPECT_TRUE(reply.body.empty());
      EXPECT_GT(std::stoul(header(reply, "Content-Length")), 1000u);
    }
  }
  // The same server has now been through the whole table and must still serve the page and a tile.
  EXPECT_EQ(get(running.port(), "/").status, 200);
  EXPECT_EQ(get(running.port(), path_of(start_tile)).status, 200);
}

TEST(TileServer, ServesThePageAndTheDebianLibraryFromMemory) {
  RunningServer running(source_assets());
  const RawReply page = get(running.port(), "/");
  ASSERT_EQ(page.status, 200);
  EXPECT_TRUE(header(page, "Content-Type").starts_with("text/html"));
  EXPECT_NE(page.body.find("<script src=\"leaflet/leaflet.js\">"), std::string::npos);
  EXPECT_EQ(page.body.find("http://"), std::string::npos) << "the page loads nothing from elsewhere";
  EXPECT_EQ(page.body.find("https://"), std::string::npos);
  for (const std::string name : {"leaflet.js", "leaflet.css", "images/layers.png"}) {
    const RawReply file = get(running.port(), "/leaflet/" + name);
    EXPECT_EQ(file.status, 200) << name;
    // Compared through EXPECT_TRUE, so that a mismatch does not print two whole files.
    EXPECT_TRUE(file.body == read_file(std::filesystem::path(debian_leaflet_folder) / name)) << name;
  }
}

TEST(TileServer, EtagsAnswerConditionalRequestsAndFollowTheUserBuildFiles) {
  OwnAssets assets;
  RunningServer running(assets.dir.path());
  const int port = running.port();
  // The chunk right of the start asks for a user build (the shipped cottage).
  const std::vector<WorldTile> asking = user_build_origins({start_chunk(1, 0), 1, 1});
  ASSERT_EQ(asking.size(), 1u);
  constexpr MapTileAddress tile{28, start_tile.x + 1, start_tile.y};
  constexpr MapTileAddress far_away{28, 1, 1};

  const RawReply first = get(port, path_of(tile));
  const std::string etag = header(first, "ETag");
  ASSERT_EQ(first.status, 200);
  ASSERT_TRUE(etag.size() > 2 && etag.front() == '"' && etag.back() == '"') << etag;
  const std::string far_etag = header(get(port, path_of(far_away)), "ETag");
  EXPECT_NE(far_etag, etag);

  for (const std::string& condition : {etag, "W/" + etag, "\"other\", " + etag, std::string("*")}) {
    const RawReply again = get(port, path_of(tile), "If-None-Match: " + condition + "\r\n");
    EXPECT_EQ(again.status, 304) << condition;
    EXPECT_TRUE(again.body.empty());
    EXPECT_EQ(header(again, "ETag"), etag);
  }
  EXPECT_EQ(get(port, path_of(tile), "If-None-Match: \"other\"\r\n").status, 200);

  // A drawing for the chunk: its tile changes, its ETag with it; a tile far away keeps its own.
  write_file(assets.dir.path() / user_build_path(asking[0]),
             user_build_file(std::vector<std::string>(16, "################")));
  const RawReply drawn = get(port, path_of(tile), "If-None-Match: " + etag + "\r\n");
  EXPECT_EQ(drawn.status, 200);
  EXPECT_NE(header(drawn, "ETag"), etag);
  EXPECT_FALSE(drawn.body == first.body);
  EXPECT_EQ(header(get(port, path_of(far_away)), "ETag"), far_etag);

  std::filesystem::remove(assets.dir.path() / user_build_path(asking[0]));
  const RawReply removed = get(port, path_of(tile));
  EXPECT_EQ(header(removed, "ETag"), etag);
  EXPECT_TRUE(removed.body == first.body);
}

TEST(TileServer, ATakenPortIsRefusedAsInUse) {
  RunningServer running(source_assets());
  TileServerSettings settings;
  settings.port = running.port();
  settings.assets = source_assets();
  // open reports a failure in its return value, a variant holding either the server or a Refusal.
  auto second = TileServer::open(settings);
  ASSERT_TRUE(std::holds_alternative<TileServer::Refusal>(second));
  const auto& refusal = std::get<TileServer::Refusal>(second);
  EXPECT_TRUE(refusal.port_in_use);
  EXPECT_NE(refusal.diagnostic.message.find(std::to_string(running.port())), std::string::npos);
  // The failed attempt must not disturb the server that already holds the port.
  EXPECT_EQ(get(running.port(), "/").status, 200);
}

// Several clients on loopback fetch random tiles near the start for a fixed
// time: every answer is a whole tile, and the cache never passes its budget.
TEST(TileServer, ConcurrentClientsOnRandomTilesGetWholeTilesWithinTheCacheBudget) {
  TileStoreOptions store;
  // 2 MiB, small enough that a run of random tiles can press against the budget.
  store.cache_bytes = std::size_t{2} << 20;
  RunningServer running(source_assets(), store);
  std::atomic<int> requests{0}, failures{0};
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  std::vector<std::thread> clients;
  for (int c = 0; c < 6; ++c) {
    clients.emplace_back([&, c] {
      // Each client has its own generator, seeded with its number, so the clients share no random
      // state and ask for different tiles.
      std::mt19937 random(static_cast<unsigned>(c));
      while (std::chrono::steady_clock::now() < until) {
        const std::uint32_t z = 24 + random() % 5;
        // z runs from 24 to 28, so span runs from 4 to 64 tiles along each axis.
        const std::uint32_t span = 1u << (z - 22);  // a few hundred tiles near the start
        // The shift drops the bits below the zoom's resolution. At z = 28 it is 4, and 0x40000000
        // >> 4 = 67108864 and 0x7f2fffff >> 4 = 133365759 are the column and row of start_tile.
        // 0x7f2fffff is the start row 0x80d00000 counted down from the top, 0xffffffff -
        // 0x80d00000.
        const MapTileAddress a{z, (0x40000000u >> (32 - z)) + static_cast<std::uint32_t>(random() % span),
                               static_cast<std::uint32_t>((0x7f2fffffu >> (32 - z)) + random() % span)};
        const RawReply reply = get(running.port(), path_of(a));
        ++requests;
        // The status is tested first, so an error text is not handed to the PNG decoder.
        if (reply.status != 200 || decode(reply.body).width != 256) ++failures;
      }
    });
  }
  // The counters are read only after the join; a request still under way would upset the sum
  // below.
  for (std::thread& t : clients) t.join();
  const TileStoreStats stats = running.server->store().stats();
  EXPECT_EQ(failures, 0);
  EXPECT_GT(requests, 20);
  // Each request is counted once: its tile was made, found in the cache, or shared with a request
  // already making it.
  EXPECT_EQ(stats.made + stats.hits + stats.joined, static_cast<std::uint64_t>(requests.load()));
  EXPECT_LE(stats.cached_bytes, store.cache_bytes);
}

// The sockets a test holds, closed however the test ends.
struct HeldSockets {
  std::vector<int> sockets;
  ~HeldSockets() {
    for (const int s : sockets) ::close(s);
  }
  int open(int port) {
    const int s = connect_loopback(port);
    if (s >= 0) sockets.push_back(s);
    return s;
  }
};

std::string keep_alive_get(const std::string& target) {
  return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

TEST(TileServer, SlowClientsAreClosedByTheDeadlinesWhileOthersAreServed) {
  TileServerSettings settings;
  settings.assets = source_assets();
  settings.header_timeout = std::chrono::seconds(2);
  settings.idle_timeout = std::chrono::seconds(5);
  RunningServer running(settings);
  const int port = running.port();
  ASSERT_EQ(get(port, path_of(start_tile)).status, 200);  // now in memory

  HeldSockets slow;
  for (int k = 0; k < 300; ++k) {
    const int s = slow.open(port);
    ASSERT_GE(s, 0);
    // Half of them send half a request line, the others nothing at all.
    if (k % 2 == 0) {
      ASSERT_TRUE(send_all(s, "GET /tiles/28/67108864/13"));
    }
  }
  HeldSockets answered;
  const int quiet_after_reply = answered.open(port);
  ASSERT_TRUE(send_all(quiet_after_reply, keep_alive_get("/api/chunk?x=1&y=2")));
  EXPECT_EQ(read_reply(quiet_after_reply).status, 200);

  const RawReply meanwhile = get(port, path_of(start_tile));
  EXPECT_EQ(meanwhile.status, 200);
  // Answered while every slow connection was still held...
  int still_open = 0;
  for (const int s : slow.sockets) still_open += closed_within(s, std::chrono::milliseconds(0)) ? 0 : 1;
  EXPECT_EQ(still_open, 300);
  // ...which the header deadline then closes, all of them.
  int closed = 0;
  for (const int s : slow.sockets) closed += closed_within(s, std::chrono::seconds(4)) ? 1 : 0;
  EXPECT_EQ(closed, 300);
  // A client that was answered may keep its connection for the idle timeout.
  EXPECT_FALSE(closed_within(quiet_after_reply, std::chrono::milliseconds(0)));
  EXPECT_TRUE(closed_within(quiet_after_reply, std::chrono::seconds(6)));
  EXPECT_EQ(get(port, path_of(start_tile)).status, 200);
}

// A client that sends its head a byte at a time is never silent, yet its
// head is late: the first request's head must be in within the header
// timeout of connecting, a kept-alive connection's next one within the idle
// and header timeouts of the answer before. A head sent slowly but in time
// is answered.
TEST(TileServer, AHeadThatTricklesInIsClosedAtItsDeadline) {
  using std::chrono::milliseconds;
  TileServerSettings settings;
  settings.assets = source_assets();
  settings.header_timeout = std::chrono::seconds(1);
  settings.idle_timeout = std::chrono::seconds(2);
  RunningServer running(settings);
  const int port = running.port();
  const std::string head = keep_alive_get(path_of(start_tile));
  HeldSockets clients;
  const int first = clients.open(port);
  const int second = clients.open(port);
  ASSERT_TRUE(send_all(second, head));
  ASSERT_EQ(read_reply(second).status, 200);
  const int in_time = clients.open(port);

  // A byte every 200 ms: the head's 40-odd bytes would take 8 s.
  const auto start = std::chrono::steady_clock::now();
  std::map<int, milliseconds> closed_after;
  for (std::size_t i = 0; i < head.size() && closed_after.size() < 2; ++i) {
    for (const int s : {first, second}) {
      if (closed_after.contains(s)) continue;
      if (closed_within(s, milliseconds(0))) {
        closed_after[s] = std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - start);
      } else {
        send_all(s, head.substr(i, 1));
      }
    }
    // The third sends its head in four pieces, the last after 600 ms.
    if (i < 4) {
      const std::size_t from = i * head.size() / 4, to = (i + 1) * head.size() / 4;
      send_all(in_time, head.substr(from, to - from));
    }
    if (i == 3) {
      EXPECT_EQ(read_reply(in_time).status, 200);
    }
    std::this_thread::sleep_for(milliseconds(200));
  }
  ASSERT_TRUE(closed_after.contains(first)) << "a trickled first head kept its connection";
  ASSERT_TRUE(closed_after.contains(second)) << "a trickled second head kept its connection";
  // Not before the deadline, and soon after it (the deadline is looked at
  // every 100 ms; the rest is slack for a loaded machine).
  EXPECT_GE(closed_after[first], milliseconds(1000));
  EXPECT_LE(closed_after[first], milliseconds(2500));
  EXPECT_GE(closed_after[second], milliseconds(3000));
  EXPECT_LE(closed_after[second], milliseconds(4500));
  EXPECT_EQ(running.server->stats().late_heads, 2u);
  EXPECT_EQ(get(port, path_of(start_tile)).status, 200);
}

TEST(TileServer, ConnectionsBeyondTheLimitAreClosedWhileTheHeldOnesGoOn) {
  TileServerSettings settings;
  settings.assets = source_assets();
  settings.max_connections = 20;
  RunningServer running(settings);
  const int port = running.port();
  HeldSockets held;
  for (int k = 0; k < 20; ++k) {
    const int s = held.open(port);
    ASSERT_GE(s, 0);
    // An answer shows the server took the connection in.
    ASSERT_TRUE(send_all(s, keep_alive_get("/api/chunk?x=" + std::to_string(k) + "&y=0")));
    ASSERT_EQ(read_reply(s).status, 200) << k;
  }
  HeldSockets refused;
  const int one_too_many = refused.open(port);
  if (one_too_many >= 0) {  // the system may also refuse it outright
    send_all(one_too_many, keep_alive_get("/"));
    EXPECT_TRUE(closed_within(one_too_many, std::chrono::seconds(3)));
    EXPECT_EQ(running.server->stats().refused, 1u);
  }
  for (const int s : held.sockets) {
    ASSERT_TRUE(send_all(s, keep_alive_get(path_of(start_tile))));
    EXPECT_EQ(read_reply(s).status, 200);
  }
  // A place freed is a place for a new client.
  ::close(held.sockets.back());
  held.sockets.pop_back();
  int status = 0;
  for (int attempt = 0; attempt < 50 && status != 200; ++attempt) {
    status = get(port, "/").status;
    if (status != 200) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(status, 200);
}

// Tiles of 256 x 256 chunks near the start, each some milliseconds of a
// worker's time.
MapTileAddress wide_tile(std::uint32_t k) { return {20, (start_tile.x >> 8) + 100 + k, start_tile.y >> 8}; }
// Requests for such tiles, each on a connection of its own, sent one after
// the other without waiting for an answer: the server takes a request in
// microseconds, a single worker makes a tile in milliseconds, so most of
// them wait while the worker is busy, on a fast machine or a slow one.
std::vector<int> burst(HeldSockets& clients, int port, std::uint32_t first, std::uint32_t count) {
  std::vector<int> sent;
  for (std::uint32_t k = first; k < first + count; ++k) {
    sent.push_back(clients.open(port));
    EXPECT_GE(sent.back(), 0);
    EXPECT_TRUE(send_all(sent.back(), keep_alive_get(path_of(wide_tile(k)))));
  }
  return sent;
}

TEST(TileServer, ARequestWhoseClientLeftBeforeItsTileBeganCostsNoTile) {
  TileServerSettings settings;
  settings.assets = source_assets();
  settings.threads = 1;
  RunningServer running(settings);
  const int port = running.port();
  HeldSockets clients;
  constexpr std::uint32_t waiting = 16;
  const std::vector<int> held = burst(clients, port, 0, waiting);
  for (std::uint32_t k = 0; k < 5; ++k) {
    const int s = connect_loopback(port);
    ASSERT_GE(s, 0);
    send_all(s, keep_alive_get(path_of(wide_tile(waiting + k))));
    ::close(s);  // a pan in the browser abandons the tile
  }
  for (const int s : held) EXPECT_EQ(read_reply(s).status, 200);
  EXPECT_EQ(get(port, path_of(wide_tile(waiting + 5))).status, 200);
  EXPECT_EQ(running.server->store().stats().made, waiting + 1);
  EXPECT_EQ(running.server->stats().abandoned, 5u);
}

TEST(TileServer, TilesBeyondTheQueueAreAnsweredBusyWithRetryAfter) {
  TileServerSettings settings;
  settings.assets = source_assets();
  settings.threads = 1;
  settings.queue = 2;
  RunningServer running(settings);
  const int port = running.port();
  HeldSockets clients;
  constexpr std::uint32_t sent = 32;
  const std::vector<int> asked = burst(clients, port, 0, sent);
  std::uint64_t made = 0, busy = 0;
  std::uint32_t a_made_tile = 0;
  for (std::uint32_t k = 0; k < sent; ++k) {
    const RawReply reply = read_reply(asked[k]);
    SCOPED_TRACE(k);
    if (reply.status == 200) {
      ++made;
      a_made_tile = k;
      continue;
    }
    ++busy;
    EXPECT_EQ(reply.status, 503);
    EXPECT_EQ(header(reply, "Retry-After"), "1");
    EXPECT_TRUE(header(reply, "Content-Type").starts_with("text/plain"));
  }
  // At most the one being made and the two waiting were taken at first.
  EXPECT_GE(busy, sent - 3 - sent / 4) << "the worker kept up with the burst";
  EXPECT_EQ(running.server->stats().busy, busy);
  EXPECT_EQ(running.server->store().stats().made, made);
  // A tile in memory needs no worker at all.
  EXPECT_EQ(get(port, path_of(wide_tile(a_made_tile))).status, 200);
}

TEST(TileServer, OverlongHeadsAreRefusedAndTheConnectionGoesOn) {
  RunningServer running(source_assets());  // a head of at most 16 KiB
  struct Case {
    std::size_t target_bytes, header_bytes;
    int status;
  };
  const Case cases[] = {
      {15000, 0, 404},   // long, but within the limit: the page is looked for
      {17000, 0, 414},   // the address alone is beyond it
      {100, 17000, 431},
      {100, 30000, 431},  // far beyond: the library itself refuses
  };
  for (const Case& c : cases) {
    const std::string target = "/" + std::string(c.target_bytes - 1, 'a');
    const std::string headers = c.header_bytes ? "X-Filler: " + std::string(c.header_bytes, 'b') + "\r\n" : "";
    const RawReply reply = get(running.port(), target, headers);
    EXPECT_EQ(reply.status, c.status) << c.target_bytes << " " << c.header_bytes;
    EXPECT_FALSE(reply.body.empty()) << c.target_bytes << " " << c.header_bytes;
  }
  EXPECT_EQ(get(running.port(), "/").status, 200);
}

}  // namespace
