#pragma once
// The window system: SDL's video subsystem, the choice of display mode and
// one window with an OpenGL 3.3 core context.
#include <SDL.h>

#include <memory>
#include <string>
#include <string_view>

#include "platform/renderer.h"

namespace platform {

struct DisplayMode {
  int width = 0;
  int height = 0;
  int refresh_rate = 0;  // Hz, 0 when unknown
};

// The best mode is the first one listed; a driver that lists a 0 x 0 mode
// knows no real modes, and then the desktop's mode stands in.
DisplayMode choose_display_mode(const DisplayMode& first_listed, const DisplayMode& desktop);

// Drivers that show nothing on any screen.
bool is_headless_driver(std::string_view driver);
// Whether SDL_VIDEODRIVER (a comma-separated list, or unset) names the driver.
bool driver_requested(const char* sdl_videodriver, std::string_view driver);

// A software rasteriser frees and takes back tens of megabytes each frame.
// The C library would return that memory to the system every time and fault
// it in again, which costs more CPU than the drawing; keeping up to 64 MiB of
// freed memory in the process avoids it. Harmless with a GPU.
void keep_freed_memory_for_frames();

// SDL's video subsystem, from start to destruction.
class Video {
 public:
  // Fails (with the reason in `error`) when there is no display to show a
  // window on. SDL quietly falls back to a driver without a screen when it
  // finds none; that counts as no display unless SDL_VIDEODRIVER asked for it.
  static std::unique_ptr<Video> start(std::string& error);
  ~Video();
  Video(const Video&) = delete;
  Video& operator=(const Video&) = delete;

  std::string_view driver() const;
  // The primary display's best mode.
  DisplayMode primary_mode() const;

 private:
  Video() = default;
};

// The size of the window the first time it leaves full-screen.
inline constexpr int first_windowed_width = 1280;
inline constexpr int first_windowed_height = 720;

// A window with its OpenGL context, current on the calling thread.
class GlWindow {
 public:
  // Exclusive full-screen switches the display to `mode`; otherwise the
  // window simply has that size.
  static std::unique_ptr<GlWindow> open(const std::string& title, const DisplayMode& mode, bool fullscreen,
                                        std::string& error);
  ~GlWindow();
  GlWindow(const GlWindow&) = delete;
  GlWindow& operator=(const GlWindow&) = delete;

  SDL_Window* sdl() const { return window_; }
  Viewport viewport() const;
  bool fullscreen() const { return fullscreen_; }
  // Switches between exclusive full-screen in `mode` and a resizable window,
  // 1280 x 720 and centred the first time; later it keeps the size it had.
  // False (with SDL's reason in `error`) when the window system refused.
  bool set_fullscreen(bool on, const DisplayMode& mode, std::string& error);
  // Whether presenting waits for the display's refresh.
  bool synced_to_display() const { return synced_; }
  void present();

 private:
  GlWindow(SDL_Window* window, SDL_GLContext context) : window_(window), context_(context) {}

  SDL_Window* window_;
  SDL_GLContext context_;
  bool synced_ = false;
  bool fullscreen_ = false;
  bool was_windowed_ = false;
  SDL_Rect windowed_{};  // the window's place before it last went full-screen
};

}  // namespace platform
