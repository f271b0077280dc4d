// The nearest-chunk search: its rate in chunks per second (compare with
// BM_ChunkPipeline and BM_CaveTiles, the generator's own rate on one core),
// and the time to the nearest hits of the rarer kinds from the viewer's start.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "base/worker_pool.h"
#include "maps/build_index.h"
#include "maps/find.h"

namespace {

const BuildIndex& no_builds() {
  static const auto index = BuildIndex::read(std::filesystem::path("/nonexistent"));
  return *index;
}

constexpr WorldTile start{0x40000000, 0x80d00000};

// Every chunk within 60 chunks of the start (11,289 chunks), none skipped:
// more hits are asked for than there are chunks. Arg: threads.
void BM_FindRate(benchmark::State& state) {
  WorkerPool pool(static_cast<std::size_t>(state.range(0)));
  const FindQuery query{FindWhat::Poi, start, 60, 1000000};
  std::size_t chunks = 0;
  for (std::int64_t dx = -60; dx <= 60; ++dx)
    for (std::int64_t dy = -60; dy <= 60; ++dy) chunks += dx * dx + dy * dy <= 3600 ? 1 : 0;
  for (auto _ : state) benchmark::DoNotOptimize(find_nearest(query, no_builds(), pool));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * chunks));
  state.counters["threads"] = static_cast<double>(pool.threads());
}
BENCHMARK(BM_FindRate)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The nearest of a kind from the start, on all cores.
void BM_FindNearest(benchmark::State& state) {
  WorkerPool pool(all_cores());
  const FindQuery query{static_cast<FindWhat>(state.range(0)), start, 1000, 1};
  for (auto _ : state) benchmark::DoNotOptimize(find_nearest(query, no_builds(), pool));
}
BENCHMARK(BM_FindNearest)
    ->ArgName("what")
    ->Arg(static_cast<int>(FindWhat::PoiBuild))
    ->Arg(static_cast<int>(FindWhat::OpenBuild))
    ->Arg(static_cast<int>(FindWhat::Asks))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
