#pragma once
// Screenshots: the picture of the window as it is shown, saved as
// "quorven-YYYYMMDD-HHMMSS.png" in a folder. The file appears whole or not at
// all, and never replaces an earlier one: a second picture in the same second
// becomes "quorven-YYYYMMDD-HHMMSS-2.png", and so on.
//
//   const engine::Image picture = read_back_buffer(viewport.drawable_width, viewport.drawable_height);
//   Outcome<std::filesystem::path> saved = save_screenshot(".", picture, std::time(nullptr));
#include <ctime>
#include <filesystem>
#include <string>

#include "base/diagnostic.h"
#include "engine/render.h"

namespace platform {

// The name for a picture taken at `when` (local time); copy 1 has no suffix,
// copy n > 1 ends in "-n".
std::string screenshot_name(std::time_t when, int copy = 1);

// Writes the picture under a temporary name in `folder`, then moves it to the
// first free name for `when`. Returns the path it got, or why it has none.
Outcome<std::filesystem::path> save_screenshot(const std::filesystem::path& folder, const engine::Image& picture,
                                               std::time_t when);

// The frame drawn so far in the current framebuffer, rows from the top.
engine::Image read_back_buffer(int width, int height);

}  // namespace platform
