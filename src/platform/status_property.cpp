/*
 * Puts a status line on an X11 window as a property: the constructor looks up the connection,
 * window and atoms once, and publish() returns at once while display_ is null.
 */
#include "platform/status_property.h"

#include <SDL_syswm.h>

namespace platform {

StatusProperty::StatusProperty(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  // SDL reads this version to learn the struct's layout, so it is set first.
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  Display* display = info.info.x11.display;
  display_ = display;
  window_ = info.info.x11.window;
  property_ = XInternAtom(display, status_property_name, False);
  utf8_ = XInternAtom(display, "UTF8_STRING", False);
#else
  (void)window;
#endif
}

void StatusProperty::publish(const std::string& line) {
  if (!display_ || line == shown_) return;
  shown_ = line;
#if defined(SDL_VIDEO_DRIVER_X11)
  Display* display = static_cast<Display*>(display_);
  XChangeProperty(display, window_, property_, utf8_, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(line.data()), static_cast<int>(line.size()));
  // Xlib queues requests; without the flush the change could wait there.
  XFlush(display);
#endif
}

}  // namespace platform
