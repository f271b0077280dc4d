// The watcher of the user builds folder under a flood: 10,000 files written
// into fresh folders (an archive unpacked), every notice read, then taken.
// The counters give the heap the watcher holds at the peak and afterwards,
// and how many files it kept; the time is that of reading the notices.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "builds/placement.h"
#include "builds/user_build_file.h"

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

}  // namespace
