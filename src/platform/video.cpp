/*
 * Starts SDL's video subsystem, picks a display mode and owns one window with its OpenGL context.
 * Video::start comes first, since the mode query and GlWindow::open need a running driver, and the
 * Video must outlive the window because its destructor shuts SDL down. The window remembers its
 * windowed place and size, so set_fullscreen can bring them back. Failures come back as null or
 * false with the reason in `error`.
 */
#include "platform/video.h"

#include <epoxy/gl.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform {

// Both sides must be positive for the listed mode to count: 0 x 0 listed beside a 1920 x 1080
// desktop gives the desktop. The desktop's mode is not checked, so the answer can still be 0 x 0,
// which run() replaces with the app's default size.
DisplayMode choose_display_mode(const DisplayMode& first_listed, const DisplayMode& desktop) {
  if (first_listed.width > 0 && first_listed.height > 0) return first_listed;
  return desktop;
}

bool is_headless_driver(std::string_view driver) { return driver == "offscreen" || driver == "dummy"; }

bool driver_requested(const char* sdl_videodriver, std::string_view driver) {
  if (!sdl_videodriver) return false;
  std::string_view list = sdl_videodriver;
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    // Without a comma, substr takes the whole rest, so the last name is compared before the loop
    // ends. Names must match exactly: "x11,offscreen" is compared as "x11", then as "offscreen".
    if (list.substr(0, comma) == driver) return true;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return false;
}

void keep_freed_memory_for_frames() {
#if defined(__GLIBC__)
  mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
#endif
}

std::unique_ptr<Video> Video::start(std::string& error) {
  // A full-screen window that minimises when another window takes focus
  // would vanish from under the user.
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = std::string("no display to open a window on: ") + SDL_GetError();
    SDL_Quit();
    return nullptr;
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  // The names are compared only after a successful init, because SDL gives a null driver name
  // before it.
  if (is_headless_driver(driver) && !driver_requested(SDL_getenv("SDL_VIDEODRIVER"), driver)) {
    error =
        "no display to open a window on (DISPLAY and WAYLAND_DISPLAY name none that answers); "
        "set SDL_VIDEODRIVER=offscreen to render without a screen";
    SDL_Quit();
    return nullptr;
  }
  return std::unique_ptr<Video>(new Video());
}

// SDL_Quit ends all of SDL, so windows must be gone by now; run() declares its window after the
// Video, which destroys it first.
Video::~Video() { SDL_Quit(); }

std::string_view Video::driver() const { return SDL_GetCurrentVideoDriver(); }

DisplayMode Video::primary_mode() const {
  SDL_DisplayMode first{};
  SDL_DisplayMode desktop{};
  // A failed query is reset to zeros, which choose_display_mode takes as no mode. SDL lists the
  // largest modes first, hence index 0.
  if (SDL_GetNumDisplayModes(0) < 1 || SDL_GetDisplayMode(0, 0, &first) != 0) first = SDL_DisplayMode{};
  if (SDL_GetDesktopDisplayMode(0, &desktop) != 0) desktop = SDL_DisplayMode{};
  return choose_display_mode(DisplayMode{first.w, first.h, first.refresh_rate},
                             DisplayMode{desktop.w, desktop.h, desktop.refresh_rate});
}

std::unique_ptr<GlWindow> GlWindow::open(const std::string& title, const DisplayMode& mode, bool fullscreen,
                                         std::string& error) {
  // SDL reads these attributes when it creates the window and the context, so they must be set
  // before both.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);

  Uint32 flags = SDL_WINDOW_OPENGL | (fullscreen ? SDL_WINDOW_FULLSCREEN : SDL_WINDOW_RESIZABLE);
  // A window (not full-screen) opens centred at the size asked for.
  const SDL_Rect windowed{static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(0)),
                          static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(0)), mode.width, mode.height};
  const SDL_Rect first = fullscreen ? SDL_Rect{static_cast<int>(SDL_WINDOWPOS_UNDEFINED_DISPLAY(0)),
                                               static_cast<int>(SDL_WINDOWPOS_UNDEFINED_DISPLAY(0)), mode.width,
                                               mode.height}
                                    : windowed;
  SDL_Window* window = SDL_CreateWindow(title.c_str(), first.x, first.y, first.w, first.h, flags);
  if (!window) {
    error = std::string("cannot open the window: ") + SDL_GetError();
    return nullptr;
  }
  if (fullscreen) {
    // SDL_CreateWindow takes no refresh rate, so the full mode is given here. The leading 0 leaves
    // the pixel format open.
    const SDL_DisplayMode wanted{0, mode.width, mode.height, mode.refresh_rate, nullptr};
    SDL_SetWindowDisplayMode(window, &wanted);
  }
  SDL_GLContext context = SDL_GL_CreateContext(window);
  if (!context) {
    error = std::string("no OpenGL 3.3 core context: ") + SDL_GetError();
    // No GlWindow owns the window yet, so it is destroyed by hand, after SDL's error text has been
    // copied.
    SDL_DestroyWindow(window);
    return nullptr;
  }
  std::unique_ptr<GlWindow> result(new GlWindow(window, context));
  // The swap interval applies to the current context, which SDL_GL_CreateContext has just set. The
  // frame pacer sleeps by itself when this is false.
  result->synced_ = SDL_GL_SetSwapInterval(1) == 0;
  result->fullscreen_ = fullscreen;
  // False means windowed_ holds no real place yet, so the first switch out of full-screen uses the
  // default size.
  result->was_windowed_ = !fullscreen;
  if (!fullscreen) result->windowed_ = windowed;
  return result;
}

GlWindow::~GlWindow() {
  SDL_GL_DeleteContext(context_);
  SDL_DestroyWindow(window_);
}

Viewport GlWindow::viewport() const {
  int w = 0;
  int h = 0;
  int dw = 0;
  int dh = 0;
  SDL_GetWindowSize(window_, &w, &h);
  SDL_GL_GetDrawableSize(window_, &dw, &dh);
  return Viewport{static_cast<float>(w), static_cast<float>(h), dw, dh};
}

void GlWindow::present() { SDL_GL_SwapWindow(window_); }

// Call this only for a real change, as follow_mode does: turning full-screen on twice would save
// the full-screen size as the windowed one. On failure fullscreen_ keeps its old value, from which
// follow_mode resets the wish.
bool GlWindow::set_fullscreen(bool on, const DisplayMode& mode, std::string& error) {
  if (on) {
    // Saved before the window is moved and resized below, or leaving full-screen would restore the
    // display's size.
    SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
    SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
    // Covering the display first keeps the window full-screen where no window
    // manager acts on the full-screen request (a bare X server).
    SDL_Rect display{0, 0, mode.width, mode.height};
    SDL_GetDisplayBounds(0, &display);
    SDL_SetWindowPosition(window_, display.x, display.y);
    SDL_SetWindowSize(window_, mode.width, mode.height);
    const SDL_DisplayMode wanted{0, mode.width, mode.height, mode.refresh_rate, nullptr};
    SDL_SetWindowDisplayMode(window_, &wanted);
    if (SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN) != 0) {
      error = std::string("cannot go full-screen: ") + SDL_GetError();
      return false;
    }
  } else {
    if (SDL_SetWindowFullscreen(window_, 0) != 0) {
      error = std::string("cannot leave full-screen: ") + SDL_GetError();
      return false;
    }
    // SDL ignores this on a full-screen window, so it follows the switch. A window opened
    // full-screen was created without the resizable flag.
    SDL_SetWindowResizable(window_, SDL_TRUE);
    if (!was_windowed_) {
      windowed_ =
          SDL_Rect{static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(0)),
                   static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(0)), first_windowed_width, first_windowed_height};
      was_windowed_ = true;
    }
    // Size goes before position, because SDL centres a window by its current size: 1280 x 720 on a
    // 1920 x 1080 display lands at 320, 180.
    SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
    SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
  }
  fullscreen_ = on;
  return true;
}

}  // namespace platform
