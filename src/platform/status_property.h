#pragma once
// Shows a line of the program's state to tools outside it: on X11, the
// window property _QUORVEN_STATUS (a UTF-8 string, `xprop -id WINDOW
// _QUORVEN_STATUS` reads it); other window systems have nowhere to put it.
#include <SDL.h>

#include <string>

namespace platform {

inline constexpr const char* status_property_name = "_QUORVEN_STATUS";

class StatusProperty {
 public:
  explicit StatusProperty(SDL_Window* window);
  // Sets the property when the line differs from the last one set.
  void publish(const std::string& line);

 private:
  void* display_ = nullptr;  // the X connection SDL opened, when on X11
  unsigned long window_ = 0;
  unsigned long property_ = 0;
  unsigned long utf8_ = 0;
  std::string shown_;
};

}  // namespace platform
