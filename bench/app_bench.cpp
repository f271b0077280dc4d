// The viewer's frame budget, headless: a world reset (160 chunks generated and
// spawned, the old 160 removed), steady panning at Shift speed, and a long
// soak with origin jumps that watches the entity count and resident memory.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "builds/tint.h"
#include "engine/assets_folder.h"
#include "engine/headless.h"
#include "engine/loaders.h"
#include "viewer/app.h"
#include "viewer/console.h"
#include "viewer/info_panel.h"
#include "viewer/registry.h"

namespace {

using namespace engine;

constexpr float frame_time = 1.0f / 60.0f;

// The viewer's console lines would mix with the benchmark's own output (and
// break --benchmark_format=json); the frames still format them.
const ConsoleSink quiet_console = set_console_sink([](std::string_view) {});

// An assets folder with the atlas and the font the viewer loads at start and
// nothing else: no frame the benchmarks measure reads a user build file.
struct BenchViewer {
  std::filesystem::path assets;
  App app;
  HeadlessRunner runner{app};

  explicit BenchViewer(std::size_t threads) : assets(make_assets()), app(assets) {
    register_image_and_font_loaders(app.assets());
    build_app(app, threads);
    runner.startup();
    runner.frame(frame_time);
  }
  ~BenchViewer() {
    std::error_code ec;
    std::filesystem::remove_all(assets, ec);
  }

  static std::filesystem::path make_assets() {
    auto dir = std::filesystem::temp_directory_path() / ("quorven-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    if (const auto source = find_assets_folder(current_executable(nullptr))) {
      std::error_code ec;
      std::filesystem::copy(*source / atlas_path, dir / atlas_path, ec);
      std::filesystem::copy(*source / "fonts", dir / "fonts", std::filesystem::copy_options::recursive, ec);
    }
    return dir;
  }

  std::size_t chunk_entities() {
    auto* storage = app.world().find_storage<ChunkComponent>();
    return storage ? storage->size() : 0;
  }
};

std::size_t threads_of(const benchmark::State& state) {
  return state.range(0) == 0 ? all_cores() : static_cast<std::size_t>(state.range(0));
}

double resident_mib() {
  std::ifstream statm("/proc/self/statm");
  long pages_total = 0, pages_resident = 0;
  statm >> pages_total >> pages_resident;
  return double(pages_resident) * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Argument: generation threads, 0 for all cores.
void BM_ResetFrame(benchmark::State& state) {
  BenchViewer viewer(threads_of(state));
  bool right = true;
  for (auto _ : state) {
    // Alternating right and left keeps the anchor in the world however long it runs.
    const KeyCode key = right ? keys::l : keys::j;
    right = !right;
    viewer.runner.frame(frame_time, {key_down(key), key_up(key)});
  }
  state.counters["threads"] = double(threads_of(state));
  state.counters["chunks"] = double(viewer.chunk_entities());
  state.counters["entities"] = double(viewer.app.world().entity_count());
}
BENCHMARK(BM_ResetFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// Shift+D at 60 Hz: about two new columns of chunks a frame, and two dropped.
// Second argument 1: with the information panel and the chunk grid shown and
// the pointer in the middle of the window, so the panel's text changes every
// frame (the tile under the pointer does).
void BM_PanFrame(benchmark::State& state) {
  BenchViewer viewer(threads_of(state));
  const bool overlays = state.range(1) != 0;
  if (overlays) {
    viewer.runner.frame(frame_time, {key_down(keys::f3), key_up(keys::f3), key_down(keys::g), key_up(keys::g)},
                        {mouse_move(640.0f, 360.0f)});
  }
  viewer.runner.frame(frame_time, {key_down(keys::left_shift), key_down(keys::d)});
  // Warm up until chunks are being dropped behind as fast as they come in front.
  for (int i = 0; i < 20; ++i) viewer.runner.frame(frame_time);
  int frames = 0;
  bool rightward = true;
  for (auto _ : state) {
    // Turn round long before the camera reaches its translation limit.
    if (++frames % 20000 == 0) {
      rightward = !rightward;
      viewer.runner.frame(frame_time, {key_up(rightward ? keys::a : keys::d), key_down(rightward ? keys::d : keys::a)});
    } else {
      viewer.runner.frame(frame_time);
    }
  }
  state.counters["threads"] = double(threads_of(state));
  state.counters["chunks"] = double(viewer.chunk_entities());
  state.counters["panel_and_grid"] = overlays ? 1.0 : 0.0;
  std::size_t panel_chars = 0;
  Query<InfoPanel, Text>(viewer.app.world()).each([&](Entity, InfoPanel&, Text& t) {
    panel_chars = t.sections.empty() ? 0 : t.sections.front().value.size();
  });
  state.counters["panel_chars"] = double(panel_chars);
}
BENCHMARK(BM_PanFrame)
    ->Args({1, 0})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({0, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Ten simulated minutes at 60 Hz with Shift held: a zig-zag (up-right for
// 2.5 s, down-right for 2.5 s) with an origin jump every 5 s.
void BM_Soak(benchmark::State& state) {
  constexpr int frames = 10 * 60 * 60;
  constexpr int leg = 150;
  constexpr int jump_every = 300;
  constexpr int first_minute = 60 * 60;
  for (auto _ : state) {
    BenchViewer viewer(all_cores());
    HeadlessRunner& r = viewer.runner;
    r.frame(frame_time, {key_down(keys::left_shift), key_down(keys::d), key_down(keys::w)});
    std::size_t peak_chunks = viewer.chunk_entities();
    double rss_after_first_minute = 0.0;
    double peak_rss = resident_mib();
    bool up = true;
    bool jump_right = true;
    for (int f = 1; f < frames; ++f) {
      if (f % jump_every == 0) {
        const KeyCode key = jump_right ? keys::l : keys::j;
        jump_right = !jump_right;
        r.frame(frame_time, {key_down(key), key_up(key)});
      } else if (f % leg == 0) {
        up = !up;
        r.frame(frame_time, {key_up(up ? keys::s : keys::w), key_down(up ? keys::w : keys::s)});
      } else {
        r.frame(frame_time);
      }
      peak_chunks = std::max(peak_chunks, viewer.chunk_entities());
      if (f % 60 == 0) {
        const double rss = resident_mib();
        peak_rss = std::max(peak_rss, rss);
        if (f == first_minute) rss_after_first_minute = rss;
      }
    }
    state.counters["peak_chunks"] = double(peak_chunks);
    state.counters["peak_rss_mib"] = peak_rss;
    state.counters["rss_first_minute_mib"] = rss_after_first_minute;
    state.counters["rss_growth_pct"] = 100.0 * (peak_rss - rss_after_first_minute) / rss_after_first_minute;
  }
}
BENCHMARK(BM_Soak)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
