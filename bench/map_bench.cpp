// quorven-map render: a 64 x 64 chunk region drawn to memory at one pixel per
// tile (argument: worker threads), and written as a PNG.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <variant>

#include "engine/assets_folder.h"
#include "engine/loaders.h"
#include "maps/map_png.h"
#include "maps/map_render.h"

namespace {

// The viewer's start, 32 chunks to each side.
constexpr MapRegion bench_region{{0x40000000u - 32 * 16, 0x80d00000u - 32 * 16}, 64, 64};

struct BenchAssets {
  std::filesystem::path folder;
  engine::Image atlas;
};

// The assets the viewer would use, as quorven-map finds them.
const BenchAssets* bench_assets(benchmark::State& state) {
  static const auto loaded = []() -> Outcome<BenchAssets> {
    const auto folder = engine::find_assets_folder(engine::current_executable(nullptr));
    if (!folder) return Diagnostic{"no assets folder"};
    auto atlas = load_atlas(*folder);
    if (auto* error = std::get_if<Diagnostic>(&atlas)) return *error;
    return BenchAssets{*folder, std::get<engine::Image>(std::move(atlas))};
  }();
  if (const auto* error = std::get_if<Diagnostic>(&loaded)) {
    state.SkipWithError(error->message.c_str());
    return nullptr;
  }
  return &std::get<BenchAssets>(loaded);
}

void BM_RenderMap(benchmark::State& state) {
  const BenchAssets* assets = bench_assets(state);
  if (!assets) return;
  MapRenderOptions options;
  options.tile_px = 1;
  options.threads = static_cast<unsigned>(state.range(0));
  for (auto _ : state) {
    MapImage map = render_map(bench_region, assets->folder, assets->atlas, options);
    benchmark::DoNotOptimize(map.image.rgba.data());
  }
  state.SetItemsProcessed(state.iterations() * bench_region.width * bench_region.height);
}
BENCHMARK(BM_RenderMap)->ArgName("threads")->Arg(2)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same region as `quorven-map render` writes it, streamed into a PNG at
// 16 and 1 pixels per tile: raw pixel bytes per second (3 per pixel, as RGB)
// and the size of the file.
void BM_RenderMapPng(benchmark::State& state) {
  const BenchAssets* assets = bench_assets(state);
  if (!assets) return;
  MapPngOptions options;
  options.tile_px = static_cast<std::uint32_t>(state.range(0));
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("quorven-map-bench-" + std::to_string(::getpid()) + ".png");
  for (auto _ : state) {
    const MapPngResult written = write_map_png(bench_region, assets->folder, assets->atlas, options, file);
    if (written.failure) {
      state.SkipWithError(written.failure->message.c_str());
      break;
    }
  }
  const engine::PngHeader header = map_png_header(bench_region, options.tile_px);
  state.SetBytesProcessed(state.iterations() * std::int64_t{header.width} * header.height * 3);
  std::error_code ec;
  state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(file, ec)) / 1e6;
  std::filesystem::remove(file, ec);
}
BENCHMARK(BM_RenderMapPng)->ArgName("tile_px")->Arg(16)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
