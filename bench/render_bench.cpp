// The renderer's own cost per frame, on SDL's offscreen driver with Mesa's
// software rasteriser. CPU time is that of the calling thread: our code plus
// the GL driver's front end; the rasteriser's worker threads (the pixel fill,
// which dominates wall time) are not in it.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "engine/app.h"
#include "engine/loaders.h"
#include "engine/render.h"
#include "platform/renderer.h"
#include "platform/video.h"

namespace {

using namespace engine;

// One full-HD offscreen window and an assets folder with a 256-picture atlas.
struct Display {
  std::unique_ptr<platform::Video> video;
  std::unique_ptr<platform::GlWindow> window;
  std::filesystem::path assets;
  std::string error;

  Display() {
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    platform::keep_freed_memory_for_frames();  // as the program's frame loop does
    video = platform::Video::start(error);
    if (!video) return;
    window = platform::GlWindow::open("bench", platform::DisplayMode{1920, 1080, 0}, false, error);
    if (!window) return;
    assets = std::filesystem::temp_directory_path() / ("quorven-render-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(assets);
    if (write_png(assets / "atlas.png", Image{256, 256, std::vector<std::uint8_t>(256 * 256 * 4, 200)})) {
      window.reset();
    }
  }
  ~Display() {
    if (!assets.empty()) std::filesystem::remove_all(assets);
  }
};

Display* display(benchmark::State& state) {
  static Display shared;
  if (!shared.window) {
    state.SkipWithError(("no OpenGL context on the offscreen driver: " + shared.error).c_str());
    return nullptr;
  }
  return &shared;
}

// A world drawn into the display, with its own renderer.
struct Scene {
  explicit Scene(Display& d) : display(d), app(d.assets) {
    register_image_and_font_loaders(app.assets());
    renderer = std::make_unique<platform::Renderer>();
  }
  ~Scene() { renderer.reset(); }

  Entity spawn_chunk(int cx, int cy) {
    Commands& commands = app.commands();
    const Entity map = commands.reserve();
    Tilemap tilemap;
    tilemap.texture = app.assets().load<Image>("atlas.png");
    tilemap.storage = TileStorage(16, 16);
    const Color tint = Color::hsla(static_cast<float>(rng() % 360), 0.6f, 0.4f, 1.0f);
    for (std::uint32_t x = 0; x < 16; ++x) {
      for (std::uint32_t y = 0; y < 16; ++y) {
        const Entity tile = commands.spawn(Tile{TilePos{x, y}, map, static_cast<std::uint32_t>(rng() % 256), tint});
        commands.set_parent(tile, map);
        tilemap.storage.set(TilePos{x, y}, tile);
      }
    }
    commands.insert(map, std::move(tilemap),
                    Transform{Vec3{static_cast<float>(cx) * 256.0f, static_cast<float>(cy) * 256.0f, 0.0f}},
                    Visibility{});
    return map;
  }

  void frame() {
    renderer->render(app.world(), app.assets(), display.window->viewport());
    // The rasteriser works behind the calls; waiting keeps each iteration to
    // one frame of work.
    glFinish();
  }

  Display& display;
  App app;
  std::unique_ptr<platform::Renderer> renderer;
  std::mt19937 rng{3};
};

// Argument: the projection scale in tenths. The 16 x 10 chunks of the
// streaming window are all in view from scale 2.4; at 1 the middle of them
// fills the screen, and from 2 up their tiles are drawn from halved pictures.
void BM_RenderFrame(benchmark::State& state) {
  Display* d = display(state);
  if (!d) return;
  // Built once: the benchmark function runs several times.
  static std::unique_ptr<Scene> scene;
  static Entity camera;
  if (!scene) {
    scene = std::make_unique<Scene>(*d);
    camera = scene->app.commands().spawn(Camera2d{}, Transform{Vec3{0.0f, 0.0f, 1.0f}}, OrthographicProjection{2.4f});
    for (int cy = -5; cy < 5; ++cy) {
      for (int cx = -8; cx < 8; ++cx) scene->spawn_chunk(cx, cy);
    }
    scene->app.commands().apply();
    scene->app.assets().wait_idle();
  }
  scene->app.world().get<OrthographicProjection>(camera)->scale = static_cast<float>(state.range(0)) / 10.0f;
  scene->frame();
  for (auto _ : state) scene->frame();
  state.counters["tilemaps_drawn"] = scene->renderer->stats().tilemaps.drawn;
}
BENCHMARK(BM_RenderFrame)->Arg(10)->Arg(24)->Arg(91)->Arg(160)->Unit(benchmark::kMicrosecond);

void BM_TilemapUpload(benchmark::State& state) {
  Display* d = display(state);
  if (!d) return;
  Scene scene(*d);
  // The camera looks elsewhere: each frame uploads the new chunk (and frees
  // the one it replaces) but draws nothing.
  scene.app.commands().spawn(Camera2d{}, Transform{Vec3{1.0e6f, 0.0f, 1.0f}}, OrthographicProjection{});
  Entity chunk = scene.spawn_chunk(0, 0);
  scene.app.commands().apply();
  scene.app.assets().wait_idle();
  scene.frame();
  const auto uploads_before = scene.renderer->stats().tilemaps.uploads;
  for (auto _ : state) {
    state.PauseTiming();
    scene.app.commands().despawn_recursive(chunk);
    chunk = scene.spawn_chunk(0, 0);
    scene.app.commands().apply();
    state.ResumeTiming();
    scene.frame();
  }
  state.counters["uploads_per_frame"] = static_cast<double>(scene.renderer->stats().tilemaps.uploads - uploads_before) /
                                        static_cast<double>(state.iterations());
}
BENCHMARK(BM_TilemapUpload)->Unit(benchmark::kMicrosecond);

// The same frame with nothing new: what BM_TilemapUpload costs beyond it is
// the upload.
void BM_EmptyFrame(benchmark::State& state) {
  Display* d = display(state);
  if (!d) return;
  Scene scene(*d);
  scene.app.commands().spawn(Camera2d{}, Transform{Vec3{1.0e6f, 0.0f, 1.0f}}, OrthographicProjection{});
  scene.spawn_chunk(0, 0);
  scene.app.commands().apply();
  scene.app.assets().wait_idle();
  scene.frame();
  for (auto _ : state) {
    state.PauseTiming();
    state.ResumeTiming();
    scene.frame();
  }
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
