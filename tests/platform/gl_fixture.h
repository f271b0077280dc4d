#pragma once
// A small window with an OpenGL context on SDL's offscreen driver, an assets
// folder with a test atlas, and pixel readback.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/app.h"
#include "engine/loaders.h"
#include "engine/render.h"
#include "platform/renderer.h"
#include "platform/video.h"

namespace gltest {

using Rgba = std::array<int, 4>;

// The test atlas: 4 x 2 pictures of 16 x 16 pixels.
//   0 red, 1 green, 2 blue, 3 white,
//   4 yellow top half over cyan bottom half, 5 fully transparent,
//   6 magenta left half beside grey right half, 7 white at half alpha.
inline engine::Image test_atlas() {
  engine::Image atlas{64, 32, std::vector<std::uint8_t>(64 * 32 * 4)};
  for (std::uint32_t y = 0; y < 32; ++y) {
    for (std::uint32_t x = 0; x < 64; ++x) {
      const std::uint32_t picture = x / 16 + (y / 16) * 4;
      const bool top = y % 16 < 8;
      const bool left = x % 16 < 8;
      Rgba c{};
      switch (picture) {
        case 0: c = {255, 0, 0, 255}; break;
        case 1: c = {0, 255, 0, 255}; break;
        case 2: c = {0, 0, 255, 255}; break;
        case 3: c = {255, 255, 255, 255}; break;
        case 4: c = top ? Rgba{255, 255, 0, 255} : Rgba{0, 255, 255, 255}; break;
        case 5: c = {255, 255, 255, 0}; break;
        case 6: c = left ? Rgba{255, 0, 255, 255} : Rgba{128, 128, 128, 255}; break;
        default: c = {255, 255, 255, 128}; break;
      }
      for (int k = 0; k < 4; ++k) atlas.rgba[(y * 64 + x) * 4 + k] = static_cast<std::uint8_t>(c[k]);
    }
  }
  return atlas;
}

inline Rgba to_rgba(const engine::Color& c) {
  return {static_cast<int>(c.r * 255.0f + 0.5f), static_cast<int>(c.g * 255.0f + 0.5f),
          static_cast<int>(c.b * 255.0f + 0.5f), 255};
}

class GlTest : public ::testing::Test {
 protected:
  static constexpr int width = 128;
  static constexpr int height = 96;

  static void SetUpTestSuite() {
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    std::string error;
    video = platform::Video::start(error);
    if (video) window = platform::GlWindow::open("test", platform::DisplayMode{width, height, 0}, false, error);
    if (!window) skip_reason = "no OpenGL context on the offscreen driver: " + error;
  }
  static void TearDownTestSuite() {
    window.reset();
    video.reset();
  }

  void SetUp() override {
    if (!window) {
      // ctest sets this: there the whole suite runs, and a machine without a
      // context must not pass it with the drawing left untested.
      if (std::getenv("QUORVEN_REQUIRE_GL") != nullptr) FAIL() << skip_reason;
      GTEST_SKIP() << skip_reason;
    }
    dir = std::filesystem::temp_directory_path() / ("quorven-gl-" + std::to_string(::getpid()) + "-" +
                                                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir / "fonts");
    const auto written = engine::write_png(dir / "atlas.png", test_atlas());
    ASSERT_FALSE(written) << written->message;
    std::filesystem::copy_file(QUORVEN_TEST_FONT, dir / "fonts" / "mono.ttf");
    app = std::make_unique<engine::App>(dir);
    engine::register_image_and_font_loaders(app->assets());
    renderer = std::make_unique<platform::Renderer>();
  }
  void TearDown() override {
    renderer.reset();
    app.reset();
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }

  engine::World& world() { return app->world(); }
  engine::Commands& commands() { return app->commands(); }

  engine::Entity camera(float x, float y, float scale = 1.0f) {
    const engine::Entity e = commands().spawn(engine::Camera2d{}, engine::Transform{engine::Vec3{x, y, 1.0f}},
                                              engine::OrthographicProjection{scale});
    commands().apply();
    return e;
  }

  struct TileSpec {
    std::uint32_t x;
    std::uint32_t y;
    std::uint32_t index;
    engine::Color tint{};
    std::uint8_t flip = 0;
  };

  // A tilemap of w x h positions holding the given tiles, applied at once.
  engine::Entity tilemap(engine::Vec3 at, std::uint32_t w, std::uint32_t h, std::initializer_list<TileSpec> tiles,
                         const char* atlas = "atlas.png") {
    engine::Commands& c = commands();
    const engine::Entity map = c.reserve();
    engine::Tilemap t;
    t.width = w;
    t.height = h;
    t.texture = app->assets().load<engine::Image>(atlas);
    t.storage = engine::TileStorage(w, h);
    for (const TileSpec& s : tiles) {
      const engine::Entity tile = c.spawn(engine::Tile{engine::TilePos{s.x, s.y}, map, s.index, s.tint, true, s.flip});
      c.set_parent(tile, map);
      t.storage.set(engine::TilePos{s.x, s.y}, tile);
    }
    c.insert(map, std::move(t), engine::Transform{at}, engine::Visibility{});
    c.apply();
    return map;
  }

  void frame() {
    app->assets().wait_idle();
    renderer->render(world(), app->assets(), window->viewport());
  }

  // The pixel in window coordinates, (0, 0) at the top-left.
  static Rgba pixel(int x, int y) {
    std::uint8_t p[4] = {};
    glReadPixels(x, height - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2], p[3]};
  }
  // The pixel showing world point (x, y) with the camera at (cx, cy), scale 1.
  static Rgba world_pixel(float x, float y, float cx = 0.0f, float cy = 0.0f) {
    return pixel(static_cast<int>(x - cx + width / 2.0f), static_cast<int>(height / 2.0f - (y - cy)));
  }

  static inline std::unique_ptr<platform::Video> video;
  static inline std::unique_ptr<platform::GlWindow> window;
  static inline std::string skip_reason;

  std::filesystem::path dir;
  std::unique_ptr<engine::App> app;
  std::unique_ptr<platform::Renderer> renderer;
};

inline ::testing::AssertionResult near(const Rgba& actual, const Rgba& expected, int tolerance = 2) {
  for (int k = 0; k < 3; ++k) {
    if (std::abs(actual[k] - expected[k]) > tolerance) {
      return ::testing::AssertionFailure()
             << "got (" << actual[0] << ", " << actual[1] << ", " << actual[2] << "), expected (" << expected[0] << ", "
             << expected[1] << ", " << expected[2] << ")";
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace gltest
