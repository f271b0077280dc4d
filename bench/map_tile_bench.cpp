// Map tiles of the world pyramid, made cold (no tile kept between
// iterations) on all cores: one chunk (z 28), 256 chunks (z 24), 65,536
// chunks averaged (z 20) and 65,536 sampled chunks (z 12). Tiles step across
// the world so that neither the chunks nor their tints repeat.
#include <benchmark/benchmark.h>

#include <variant>

#include "engine/assets_folder.h"
#include "maps/build_index.h"
#include "maps/map_render.h"
#include "maps/map_tile.h"

namespace {

struct TileBench {
  std::shared_ptr<const BuildIndex> builds;
  std::unique_ptr<MapTiler> tiler;
};

const TileBench* tile_bench(benchmark::State& state) {
  static const auto made = []() -> Outcome<TileBench> {
    const auto folder = engine::find_assets_folder(engine::current_executable(nullptr));
    if (!folder) return Diagnostic{"no assets folder"};
    auto atlas = load_atlas(*folder);
    if (auto* error = std::get_if<Diagnostic>(&atlas)) return *error;
    return TileBench{BuildIndex::read(*folder), std::make_unique<MapTiler>(std::get<engine::Image>(std::move(atlas)))};
  }();
  if (const auto* error = std::get_if<Diagnostic>(&made)) {
    state.SkipWithError(error->message.c_str());
    return nullptr;
  }
  return &std::get<TileBench>(made);
}

void BM_MapTile(benchmark::State& state) {
  const TileBench* bench = tile_bench(state);
  if (!bench) return;
  const auto z = static_cast<std::uint32_t>(state.range(0));
  WorkerPool pool(all_cores());
  // The tiles around the viewer's start, then onwards to the right.
  const std::uint32_t first_x = static_cast<std::uint32_t>((std::uint64_t{0x40000000} >> (32 - z)));
  const std::uint32_t y = static_cast<std::uint32_t>(((std::uint64_t{1} << 32) - 0x80d00000u) >> (32 - z));
  const std::uint32_t columns = 1u << z;
  // The tints and pictures a zoom needs are made once, as in a running viewer.
  benchmark::DoNotOptimize(bench->tiler->make({z, first_x, y}, *bench->builds, &pool));
  std::uint32_t step = 1;
  for (auto _ : state) {
    const engine::Image tile = bench->tiler->make({z, (first_x + step++) % columns, y}, *bench->builds, &pool);
    benchmark::DoNotOptimize(tile.rgba.data());
  }
  state.counters["threads"] = double(pool.threads());
}
BENCHMARK(BM_MapTile)->ArgName("z")->Arg(28)->Arg(24)->Arg(20)->Arg(12)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
