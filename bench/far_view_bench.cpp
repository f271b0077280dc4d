// The far view in the headless viewer, frames spaced like a 60 Hz display:
// the main thread's CPU time per frame while zoomed out with tiles arriving,
// the time from the end of a zoom out to scale 16 until every visible tile is
// at its final zoom, and the process's peak resident memory at every scale.
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "builds/tint.h"
#include "engine/assets_folder.h"
#include "engine/headless.h"
#include "engine/loaders.h"
#include "engine/query.h"
#include "viewer/app.h"
#include "viewer/console.h"
#include "viewer/far_view.h"

namespace {

using namespace engine;

constexpr float frame_time = 1.0f / 60.0f;
constexpr auto display_frame = std::chrono::microseconds(16667);

const ConsoleSink quiet = set_console_sink([](std::string_view) {});

// The viewer with the atlas and font of this repository and no user builds.
struct FarBench {
  std::filesystem::path assets;
  App app;
  HeadlessRunner runner{app};

  FarBench() : assets(make_assets()), app(assets) {
    register_image_and_font_loaders(app.assets());
    build_app(app);
    runner.startup();
    runner.frame(frame_time);
  }
  ~FarBench() {
    std::error_code ec;
    std::filesystem::remove_all(assets, ec);
  }

  static std::filesystem::path make_assets() {
    static int made = 0;
    auto dir = std::filesystem::temp_directory_path() /
               ("quorven-far-bench-" + std::to_string(::getpid()) + "-" + std::to_string(made++));
    std::filesystem::create_directories(dir);
    if (const auto source = find_assets_folder(current_executable(nullptr))) {
      std::error_code ec;
      std::filesystem::copy(*source / atlas_path, dir / atlas_path, ec);
      std::filesystem::copy(*source / "fonts", dir / "fonts", std::filesystem::copy_options::recursive, ec);
    }
    return dir;
  }

  const FarView& far() { return app.world().resource<FarView>(); }
  float scale() {
    float s = 0.0f;
    Query<Camera2d, OrthographicProjection>(app.world()).each([&](Entity, Camera2d&, OrthographicProjection& p) {
      s = p.scale;
    });
    return s;
  }
  void set_scale(float s) {
    Query<Camera2d, OrthographicProjection>(app.world()).each([&](Entity, Camera2d&, OrthographicProjection& p) {
      p.scale = s;
    });
  }
  // One display frame: the update, then the rest of the frame's time asleep.
  void frame(std::initializer_list<KeyEvent> keys = {}) {
    const auto start = std::chrono::steady_clock::now();
    runner.frame(frame_time, keys);
    std::this_thread::sleep_until(start + display_frame);
  }
};

double thread_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double resident_mib() {
  std::ifstream statm("/proc/self/statm");
  long pages_total = 0, pages_resident = 0;
  statm >> pages_total >> pages_resident;
  return double(pages_resident) * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Zoom held from scale 16 on: every frame wants tiles of a new scale, and
// tiles keep arriving. Time is the main thread's CPU time per frame.
void BM_FarViewFrame(benchmark::State& state) {
  FarBench v;
  v.runner.frame(frame_time, {key_down(keys::z)});
  while (v.scale() < 16.0f) v.frame();
  double most = 0.0;
  const std::size_t arrived_before = v.far().stats().arrived;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const double cpu = thread_cpu_seconds();
    v.runner.frame(frame_time);
    const double used = thread_cpu_seconds() - cpu;
    state.SetIterationTime(used);
    most = std::max(most, used);
    std::this_thread::sleep_until(start + display_frame);
  }
  state.counters["max_ms"] = most * 1e3;
  state.counters["tiles_arrived"] = double(v.far().stats().arrived - arrived_before);
  state.counters["final_scale"] = v.scale();
}
BENCHMARK(BM_FarViewFrame)->Iterations(600)->UseManualTime()->Unit(benchmark::kMillisecond);

// From scale 1 to 16, with Z held at 60 Hz (2.5 s; argument 0) or in one
// step (argument 1); time is from the end of the zoom until every visible
// tile shows at zoom 24.
void BM_FarViewSettle(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    FarBench v;
    if (state.range(0) == 0) {
      v.frame({key_down(keys::z)});
      while (v.scale() < 16.0f) v.frame();
      v.frame({key_up(keys::z)});
    } else {
      v.set_scale(16.0f);
      v.frame();
    }
    const auto released = std::chrono::steady_clock::now();
    while (!v.far().complete()) v.frame();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - released).count();
    state.SetIterationTime(seconds);
    state.counters["visible_tiles"] = double(v.far().stats().visible);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FarViewSettle)
    ->ArgName("one_step")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Half a second at each scale from 1 to 4096 in powers of two, then Shift +
// D for five seconds there: the peak resident memory of the whole process,
// and what the far view's cache holds.
void BM_FarViewMemory(benchmark::State& state) {
  for (auto _ : state) {
    FarBench v;
    const double at_start = resident_mib();
    double peak = at_start;
    std::size_t most_cached = 0;
    const auto watch = [&] {
      peak = std::max(peak, resident_mib());
      most_cached = std::max(most_cached, v.far().stats().bytes);
    };
    for (float scale = 1.0f; scale <= 4096.0f; scale *= 2.0f) {
      v.set_scale(scale);
      for (int f = 0; f < 30; ++f) v.frame();
      watch();
    }
    v.frame({key_down(keys::left_shift), key_down(keys::d)});
    for (int f = 0; f < 300; ++f) {
      v.frame();
      if (f % 30 == 0) watch();
    }
    state.counters["rss_start_mib"] = at_start;
    state.counters["peak_rss_mib"] = peak;
    state.counters["far_view_growth_mib"] = peak - at_start;
    state.counters["peak_cache_mib"] = double(most_cached) / (1024.0 * 1024.0);
    state.counters["tiles_arrived"] = double(v.far().stats().arrived);
  }
}
BENCHMARK(BM_FarViewMemory)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
