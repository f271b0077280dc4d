// The watcher of the user builds folder under a flood: 10,000 files written
// into fresh folders (an archive unpacked), every notice read, then taken.
// The counters give the heap the watcher holds at the peak and afterwards,
// and how many files it kept; the time is that of reading the notices.
// And the whole viewer, headless at 60 frames a second: the time from a
// saved file to the frame whose world holds the new picture of its chunk.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "builds/placement.h"
#include "builds/user_build_file.h"
#include "engine/headless.h"
#include "viewer/app.h"
#include "viewer/console.h"
#include "viewer/registry.h"

namespace {

namespace fs = std::filesystem;

std::size_t heap_in_use() { return mallinfo2().uordblks; }

void BM_WatcherTenThousandFiles(benchmark::State& state) {
  const fs::path assets = fs::temp_directory_path() / ("quorven-watch-bench-" + std::to_string(::getpid()));
  const int files = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(assets);
    fs::create_directories(assets / "builds");
    const std::size_t before = heap_in_use();
    auto watcher = watch_user_builds(assets);
    std::size_t peak = 0;
    const auto now = engine::BuildsWatcher::Clock::now();
    state.ResumeTiming();
    for (int i = 0; i < files; ++i) {
      const WorldTile origin{0x40000000u + 16u * static_cast<std::uint32_t>(i / 100),
                             0x80d00000u + 16u * static_cast<std::uint32_t>(i % 100)};
      state.PauseTiming();
      const fs::path path = assets / user_build_path(origin);
      fs::create_directories(path.parent_path());
      std::ofstream(path) << "(tiles: \"\")";
      state.ResumeTiming();
      // Read as a frame would, often enough that the system's queue keeps up.
      if (i % 500 == 499) watcher->collect(now);
    }
    watcher->collect(now);
    state.PauseTiming();
    peak = heap_in_use() - before;
    state.counters["pending"] = static_cast<double>(watcher->pending());
    state.counters["peak_bytes"] = static_cast<double>(peak);
    state.counters["taken"] = static_cast<double>(
        watcher->take(now + std::chrono::seconds(1), std::chrono::milliseconds(40)).keys.size());
    state.counters["after_bytes"] = static_cast<double>(heap_in_use() - before);
    state.counters["folders"] = static_cast<double>(watcher->folders());
    watcher.reset();
    fs::remove_all(assets);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_WatcherTenThousandFiles)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

// The chunk right of and below the start's, in view at the start, asks for
// its user build.
constexpr ChunkPos saved_pos{1, -1};
constexpr WorldTile saved_origin{0x40000010u, 0x80cffff0u};

struct ShownChunk {
  engine::Entity entity;
  ChunkKind kind = ChunkKind::Mixed;
};
ShownChunk chunk_at(engine::World& world, ChunkPos pos) {
  ShownChunk found{engine::null_entity};
  engine::Query<ChunkComponent>(world).each([&](engine::Entity e, ChunkComponent& c) {
    if (c.pos == pos) found = {e, c.kind};
  });
  return found;
}

void BM_SaveToChunkShown(benchmark::State& state) {
  static const ConsoleSink quiet = set_console_sink([](std::string_view) {});
  const fs::path assets = fs::temp_directory_path() / ("quorven-watch-viewer-" + std::to_string(::getpid()));
  fs::remove_all(assets);
  fs::create_directories(assets);
  {
    engine::App app(assets);
    engine::HeadlessRunner runner(app);
    build_app(app, 1);
    runner.startup();
    const auto frame = std::chrono::microseconds(16667);
    auto next = std::chrono::steady_clock::now();
    const auto run_frame = [&] {
      next += frame;
      std::this_thread::sleep_until(next);
      runner.frame(1.0f / 60.0f);
    };
    for (int i = 0; i < 10; ++i) run_frame();
    const fs::path file = assets / user_build_path(saved_origin);
    fs::create_directories(file.parent_path());
    std::vector<double> latencies;
    int round = 0;
    for (auto _ : state) {
      const engine::Entity before = chunk_at(app.world(), saved_pos).entity;
      const std::string row = ++round % 2 ? "################" : "#              #";
      std::string text = "(tiles: \"\n";
      for (int r = 0; r < 16; ++r) text += row + "\n";
      const auto saved = std::chrono::steady_clock::now();
      std::ofstream(file) << text << "\")\n";
      ShownChunk now = chunk_at(app.world(), saved_pos);
      while (now.entity == before || now.kind != ChunkKind::Settled) {
        if (std::chrono::steady_clock::now() - saved > std::chrono::seconds(5)) {
          state.SkipWithError("the saved picture did not show within 5 s");
          break;
        }
        run_frame();
        now = chunk_at(app.world(), saved_pos);
      }
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - saved).count();
      state.SetIterationTime(seconds);
      latencies.push_back(seconds * 1000.0);
      for (int i = 0; i < 6; ++i) run_frame();  // apart from the next save
    }
    std::sort(latencies.begin(), latencies.end());
    if (!latencies.empty()) {
      state.counters["median_ms"] = latencies[latencies.size() / 2];
      state.counters["p95_ms"] = latencies[(latencies.size() * 95 + 99) / 100 - 1];
    }
  }
  fs::remove_all(assets);
}
BENCHMARK(BM_SaveToChunkShown)->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);

}  // namespace
