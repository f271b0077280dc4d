#include "platform/window.h"

#include <SDL.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "engine/headless.h"
#include "platform/events.h"
#include "platform/renderer.h"
#include "platform/screenshot.h"
#include "platform/status_property.h"
#include "platform/video.h"

namespace platform {

namespace {

// Frames are spaced to the display's rate (or 60 Hz). A frame presented to a
// display that syncs has waited for it already; any other frame (nothing to
// draw, or no sync) sleeps here, so an idle view does not spin a core.
class FramePacer {
 public:
  FramePacer(bool synced, int refresh_rate)
      : synced_(synced),
        period_(SDL_GetPerformanceFrequency() / static_cast<Uint64>(refresh_rate > 0 ? refresh_rate : 60)),
        next_(SDL_GetPerformanceCounter() + period_) {}

  void wait(bool presented) {
    const Uint64 now = SDL_GetPerformanceCounter();
    if (synced_ && presented) {
      next_ = now + period_;
    } else if (now < next_) {
      SDL_Delay(static_cast<Uint32>((next_ - now) * 1000 / SDL_GetPerformanceFrequency()));
      next_ += period_;
    } else {
      next_ = now + period_;
    }
  }

 private:
  bool synced_;
  Uint64 period_;
  Uint64 next_;
};

// What the frame's systems asked of the window: another mode (true when the
// window tried to change it), a screenshot of the picture just drawn (before
// it is presented), the status line.
bool follow_mode(GlWindow& window, engine::PrimaryWindow& wishes, const DisplayMode& mode) {
  if (wishes.fullscreen == window.fullscreen()) return false;
  std::string error;
  if (!window.set_fullscreen(wishes.fullscreen, mode, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    wishes.fullscreen = window.fullscreen();
  }
  return true;
}

void take_screenshot(engine::PrimaryWindow& wishes, const Viewport& viewport) {
  if (!wishes.screenshot_wanted) return;
  wishes.screenshot_wanted = false;
  const auto saved =
      save_screenshot(".", read_back_buffer(viewport.drawable_width, viewport.drawable_height), std::time(nullptr));
  if (const auto* path = std::get_if<std::filesystem::path>(&saved)) {
    std::fprintf(stderr, "screenshot saved: %s\n", path->filename().c_str());
  } else {
    std::fprintf(stderr, "screenshot not saved: %s\n", describe(std::get<Diagnostic>(saved)).c_str());
  }
  std::fflush(stderr);
}

}  // namespace

int run(engine::App& app, const WindowSettings& settings) {
  keep_freed_memory_for_frames();
  std::string error;
  std::unique_ptr<Video> video = Video::start(error);
  if (!video) {
    std::fprintf(stderr, "error: %s\n", error.c_str());
    return 1;
  }
  std::fprintf(stderr, "video driver: %.*s\n", static_cast<int>(video->driver().size()), video->driver().data());

  engine::World& world = app.world();
  DisplayMode mode = video->primary_mode();
  if (mode.width <= 0 || mode.height <= 0) {
    // A driver without a screen knows no modes: the app's default size.
    const engine::PrimaryWindow& defaults = world.resource<engine::PrimaryWindow>();
    mode.width = static_cast<int>(defaults.width);
    mode.height = static_cast<int>(defaults.height);
  }
  const bool fullscreen = world.resource<engine::PrimaryWindow>().fullscreen;
  const DisplayMode first = fullscreen ? mode : DisplayMode{first_windowed_width, first_windowed_height, mode.refresh_rate};
  std::unique_ptr<GlWindow> window = GlWindow::open(settings.title, first, fullscreen, error);
  if (!window) {
    std::fprintf(stderr, "error: %s\n", error.c_str());
    return 1;
  }
  {
    // What the window system granted, which need not be what was asked for;
    // a desktop without a window manager shows no other trace of it.
    int w = 0, h = 0;
    SDL_GetWindowSize(window->sdl(), &w, &h);
    const Uint32 flags = SDL_GetWindowFlags(window->sdl()) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    const char* state = flags == SDL_WINDOW_FULLSCREEN ? "full-screen"
                        : flags != 0                   ? "full-screen desktop"
                                                       : "windowed";
    std::fprintf(stderr, "window: %d x %d, %s\n", w, h, state);
  }
  Renderer renderer;
  StatusProperty status(window->sdl());

  const Viewport initial = window->viewport();
  engine::PrimaryWindow& primary = world.resource<engine::PrimaryWindow>();
  primary.open = true;
  primary.focused = (SDL_GetWindowFlags(window->sdl()) & SDL_WINDOW_INPUT_FOCUS) != 0;
  primary.width = static_cast<std::uint32_t>(initial.width);
  primary.height = static_cast<std::uint32_t>(initial.height);

  app.run_startup();
  FramePacer pacer(window->synced_to_display(), mode.refresh_rate);
  const double ticks_per_second = static_cast<double>(SDL_GetPerformanceFrequency());
  Uint64 previous = SDL_GetPerformanceCounter();
  bool first_frame = true;
  while (true) {
    const Uint64 now = SDL_GetPerformanceCounter();
    const float delta = first_frame ? 0.0f : static_cast<float>(static_cast<double>(now - previous) / ticks_per_second);
    previous = now;
    first_frame = false;

    engine::begin_frame(app, delta);
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
      apply_event(world, event);
      if (loses_picture(event)) renderer.invalidate();
    }
    if (app.should_exit()) break;
    app.update();
    if (app.should_exit()) break;
    apply_text_and_clipboard(world);
    if (follow_mode(*window, primary, mode)) renderer.invalidate();
    status.publish(primary.status);

    if ((SDL_GetWindowFlags(window->sdl()) & SDL_WINDOW_MINIMIZED) != 0) {
      // Nothing to show; the refresh wait of presenting would not happen either.
      SDL_Delay(16);
      continue;
    }
    // The back buffer holds the picture only right after drawing it.
    if (primary.screenshot_wanted) renderer.invalidate();
    const Viewport viewport = window->viewport();
    const bool drawn = renderer.render_if_changed(world, app.assets(), viewport);
    if (drawn) {
      take_screenshot(primary, viewport);
      window->present();
    }
    pacer.wait(drawn);
  }
  return 0;
}

}  // namespace platform
