// Painting in edit mode, headless: the main thread's cost of one frame in
// which a stroke moves on (its tiles set, the chunk's picture spawned anew),
// next to a frame of the same viewer left alone.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "builds/placement.h"
#include "engine/headless.h"
#include "viewer/app.h"
#include "viewer/console.h"
#include "viewer/edit_mode.h"
#include "world/generate.h"

namespace {

using namespace engine;

constexpr float frame_time = 1.0f / 60.0f;

const ConsoleSink quiet_console = set_console_sink([](std::string_view) {});

bool asks(std::int32_t cx, std::int32_t cy) {
  const WorldTile o{0x40000000u + 16u * static_cast<std::uint32_t>(cx), 0x80d00000u + 16u * static_cast<std::uint32_t>(cy)};
  return placement_for(generate_chunk(o.x, o.y).kind, o) == Placement::UserBuild;
}

// A viewer in edit mode with the camera on the boundary between two chunks
// that take a drawing, so that a stroke across the window's middle runs
// through both.
struct EditingViewer {
  std::filesystem::path assets =
      std::filesystem::temp_directory_path() / ("quorven-edit-bench-" + std::to_string(::getpid()));
  App app{(std::filesystem::create_directories(assets), assets)};
  HeadlessRunner runner{app};

  EditingViewer() {
    build_app(app, 1);
    runner.startup();
    runner.frame(frame_time);
    std::int32_t cx = 0, cy = 0;
    for (std::int32_t y = -4; y <= 3; ++y)
      for (std::int32_t x = -7; x <= 6; ++x)
        if (asks(x, y) && asks(x + 1, y)) cx = x, cy = y, y = 99, x = 99;
    Query<Camera2d, Transform>(app.world()).each([&](Entity, Camera2d&, Transform& t) {
      t.translation.x = 256.0f * static_cast<float>(cx) + 248.0f;
      t.translation.y = 256.0f * static_cast<float>(cy) + 120.0f;
    });
    for (int i = 0; i < 3; ++i) runner.frame(frame_time);
    app.assets().wait_idle();
    runner.frame(frame_time);
    runner.frame(frame_time, {key_down(keys::e)});
    runner.frame(frame_time, {key_up(keys::e)});
  }
  ~EditingViewer() {
    std::error_code ec;
    std::filesystem::remove_all(assets, ec);
  }
};

// Arguments: tiles the pointer moves a frame. The pointer sweeps back and
// forth along one row through the two chunks, painting wall one way and open
// space the other, so every frame changes tiles.
void BM_PaintFrame(benchmark::State& state) {
  EditingViewer v;
  const float step = 16.0f * static_cast<float>(state.range(0));
  float x = 640.0f - 120.0f;
  float direction = 1.0f;
  MouseButton button = MouseButton::left;
  v.runner.frame(frame_time, {}, {mouse_move(x, 300.0f), mouse_down(button)});
  for (auto _ : state) {
    x += direction * step;
    if (x > 640.0f + 120.0f || x < 640.0f - 120.0f) {
      direction = -direction;
      const MouseButton other = button == MouseButton::left ? MouseButton::right : MouseButton::left;
      v.runner.frame(frame_time, {}, {mouse_up(button)});
      v.runner.frame(frame_time, {}, {mouse_down(other), mouse_move(x, 300.0f)});
      button = other;
      continue;
    }
    v.runner.frame(frame_time, {}, {mouse_move(x, 300.0f)});
  }
  v.runner.frame(frame_time, {}, {mouse_up(button)});
  state.counters["strokes"] = static_cast<double>(v.app.world().resource<EditState>().core.undo.size());
}
BENCHMARK(BM_PaintFrame)->Arg(1)->Arg(8)->Unit(benchmark::kMicrosecond);

void BM_IdleEditFrame(benchmark::State& state) {
  EditingViewer v;
  for (auto _ : state) v.runner.frame(frame_time);
}
BENCHMARK(BM_IdleEditFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
