// The map server on loopback, asked through cpp-httplib's client:
// a cold tile by zoom (each iteration a tile never asked for), a cached tile
// under 8 clients at once (its latency at the 50th and 99th percentile, and
// tiles per second), and the server's peak memory after 10,000 random tiles
// of zooms 22 to 28 from 8 clients.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "engine/assets_folder.h"
#include "web/tile_server.h"

namespace {

// The benchmarks here measure a tile server that runs inside their own process and is reached over
// loopback HTTP. Each one calls serve(), which opens the server, runs it on its own thread and
// returns once it answers; a null result means the error is already recorded in the state. Clients
// then request tile paths near a fixed start or at random, and results are reported as timings and
// counters. Served ends the run: stop() must come before join(), which waits for run() to return,
// and both before the server is freed.
struct Served {
  std::unique_ptr<TileServer> server;
  std::thread thread;
  ~Served() {
    if (!server) return;
    server->stop();
    thread.join();
  }
};

std::unique_ptr<Served> serve(benchmark::State& state) {
  const auto folder = engine::find_assets_folder(engine::current_executable(nullptr));
  if (!folder) {
    state.SkipWithError("no assets folder");
    return nullptr;
  }
  TileServerSettings settings;
  settings.port = 0;
  settings.assets = *folder;
  auto opened = TileServer::open(settings);
  if (auto* refusal = std::get_if<TileServer::Refusal>(&opened)) {
    state.SkipWithError(refusal->diagnostic.message.c_str());
    return nullptr;
  }
  auto served = std::make_unique<Served>();
  served->server = std::get<std::unique_ptr<TileServer>>(std::move(opened));
  // The thread holds a bare pointer, which stays valid because the Served destructor joins before
  // its members are destroyed.
  served->thread = std::thread([s = served->server.get()] { s->run(); });
  // Any HTTP reply ends the wait, whatever its status; only a failed request is retried, after 5
  // ms.
  while (!served->server || !httplib::Client("127.0.0.1", served->server->port()).Get("/")) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return served;
}

std::string path_of(std::uint32_t z, std::uint32_t x, std::uint32_t y) {
  return "/tiles/" + std::to_string(z) + "/" + std::to_string(x) + "/" + std::to_string(y) + ".png";
}

// Near the viewer's start at zoom z.
std::uint32_t start_x(std::uint32_t z) { return 0x40000000u >> (32 - z); }
// Needs z from 1 to 32, since shifting a 32-bit value by 32 is undefined. At zoom 12 both shift by
// 20, giving x 1024 and y 2034.
std::uint32_t start_y(std::uint32_t z) { return static_cast<std::uint32_t>(0x7f2fffffu >> (32 - z)); }

// The kernel's high-water mark for the whole process, so it includes the clients and whatever ran
// earlier. The figure is in kB: "VmHWM: 204800 kB" gives 200. Returns 0 when the line is not
// found.
double peak_rss_mib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

void BM_ServedTileCold(benchmark::State& state) {
  const auto served = serve(state);
  if (!served) return;
  const auto z = static_cast<std::uint32_t>(state.range(0));
  httplib::Client client("127.0.0.1", served->server->port());
  client.set_keep_alive(true);
  client.set_tcp_nodelay(true);
  std::uint32_t step = 0;
  for (auto _ : state) {
    // Each iteration moves one tile along the row, and the modulo keeps x inside it. At zoom 12 a
    // row has 4096 tiles, so x runs from 1024 and comes back there after 4096 steps.
    const auto reply = client.Get(path_of(z, (start_x(z) + step++) % (1u << z), start_y(z)));
    if (!reply || reply->status != 200) state.SkipWithError("a tile failed");
  }
}
// Real time, because the tile is made on server threads whose work the calling thread's CPU time
// would miss.
BENCHMARK(BM_ServedTileCold)
    ->ArgName("z")
    ->Arg(28)
    ->Arg(24)
    ->Arg(20)
    ->Arg(12)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ServedTileCached8Clients(benchmark::State& state) {
  const auto served = serve(state);
  if (!served) return;
  constexpr int clients = 8, per_client = 2000, kept = 64;
  {
    httplib::Client warm("127.0.0.1", served->server->port());
    // The kept tiles form an 8 by 8 block: k = 19 is 3 right and 2 down. The clients below must
    // use the same formula to hit them.
    for (int k = 0; k < kept; ++k) warm.Get(path_of(26, start_x(26) + k % 8, start_y(26) + k / 8));
  }
  std::vector<double> latencies;
  std::atomic<int> errors{0};
  double seconds = 0;
  for (auto _ : state) {
    // One list per client, so that no lock is needed while timing; they are merged after the join.
    std::vector<std::vector<double>> each(clients);
    const auto began = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
      threads.emplace_back([&, c] {
        httplib::Client client("127.0.0.1", served->server->port());
        client.set_keep_alive(true);
        client.set_tcp_nodelay(true);
        // Seeded by client number, so every run asks for the same sequence.
        std::mt19937 random(static_cast<unsigned>(c));
        for (int i = 0; i < per_client; ++i) {
          const int k = static_cast<int>(random() % kept);
          const auto t0 = std::chrono::steady_clock::now();
          const auto reply = client.Get(path_of(26, start_x(26) + k % 8, start_y(26) + k / 8));
          each[static_cast<std::size_t>(c)].push_back(
              std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
          if (!reply || reply->status != 200) ++errors;
        }
      });
    }
    for (std::thread& t : threads) t.join();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    for (const auto& e : each) latencies.insert(latencies.end(), e.begin(), e.end());
  }
  std::sort(latencies.begin(), latencies.end());
  // One pass gives 8 x 2000 = 16000 sorted samples, so the median is at index 8000 and the 99th
  // percentile at 15840. Failed requests are among them.
  state.counters["p50_ms"] = latencies[latencies.size() / 2];
  state.counters["p99_ms"] = latencies[latencies.size() * 99 / 100];
  state.counters["tiles_per_s"] = static_cast<double>(latencies.size()) / seconds;
  state.counters["errors"] = errors.load();
}
BENCHMARK(BM_ServedTileCached8Clients)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ServedRandomTilesPeakMemory(benchmark::State& state) {
  const auto served = serve(state);
  if (!served) return;
  constexpr int clients = 8, total = 10000;
  std::atomic<int> next{0}, errors{0};
  double seconds = 0;
  for (auto _ : state) {
    const auto began = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
      threads.emplace_back([&, c] {
        httplib::Client client("127.0.0.1", served->server->port());
        client.set_keep_alive(true);
        client.set_tcp_nodelay(true);
        std::mt19937_64 random(static_cast<unsigned>(c) + 1);
        // The shared counter splits the requests among clients as they become free, and exactly
        // 10,000 pass the test. It is not reset between iterations, so this relies on the single
        // iteration set at registration, as does the rate computed from total.
        while (next++ < total) {
          const auto z = static_cast<std::uint32_t>(22 + random() % 7);
          const auto reply = client.Get(path_of(z, static_cast<std::uint32_t>(random() % (1u << z)),
                                                static_cast<std::uint32_t>(random() % (1u << z))));
          if (!reply || reply->status != 200) ++errors;
        }
      });
    }
    for (std::thread& t : threads) t.join();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  }
  const TileStoreStats stats = served->server->store().stats();
  state.counters["tiles_per_s"] = total / seconds;
  state.counters["peak_rss_MiB"] = peak_rss_mib();
  // What the store holds at the end, unlike the peak above, which covers the whole run.
  state.counters["cache_MiB"] = static_cast<double>(stats.cached_bytes) / (1 << 20);
  state.counters["errors"] = errors.load();
}
BENCHMARK(BM_ServedRandomTilesPeakMemory)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
