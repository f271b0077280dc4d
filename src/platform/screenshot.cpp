/*
 * Reads the window's pixels back from OpenGL and saves them as a PNG under the first free name.
 * read_back_buffer() turns the rows into the order a PNG has. save_screenshot() then encodes the
 * picture once into a temporary file, and only the commit step repeats while it looks for a name.
 */
#include "platform/screenshot.h"

#include <algorithm>

#include "base/atomic_file.h"
#include "engine/loaders.h"
#include "platform/gl.h"

namespace platform {

namespace {

// More copies than anyone takes in one second; beyond it something is wrong.
constexpr int max_copies = 1000;

}  // namespace

std::string screenshot_name(std::time_t when, int copy) {
  std::tm local{};
  localtime_r(&when, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  std::string name = std::string("quorven-") + stamp;
  if (copy > 1) name += "-" + std::to_string(copy);
  return name + ".png";
}

Outcome<std::filesystem::path> save_screenshot(const std::filesystem::path& folder, const engine::Image& picture,
                                               std::time_t when) {
  AtomicFile file;
  if (auto failed = file.open(folder / screenshot_name(when))) return *failed;
  if (auto failed = engine::write_png(file.temporary_path(), picture)) return *failed;
  // Copy 1 has no suffix, so after the plain name come "-2", "-3" and so on up to "-1000". A false
  // result moves on to the next name; an error ends the search at once.
  for (int copy = 1; copy <= max_copies; ++copy) {
    const std::filesystem::path target = folder / screenshot_name(when, copy);
    const Outcome<bool> saved = file.commit_unless_taken(target);
    if (const auto* failed = std::get_if<Diagnostic>(&saved)) return *failed;
    if (std::get<bool>(saved)) return target;
  }
  return Diagnostic{"every name for this second is taken"};
}

engine::Image read_back_buffer(int width, int height) {
  engine::Image image;
  if (width <= 0 || height <= 0) return image;
  image.width = static_cast<std::uint32_t>(width);
  image.height = static_cast<std::uint32_t>(height);
  image.rgba.resize(std::size_t{image.width} * image.height * 4);
  // The flip below needs rows exactly width * 4 bytes apart. A pack alignment of 8 left set
  // elsewhere would pad rows of odd width.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
  // The framebuffer's rows run from the bottom; a PNG's from the top.
  const std::size_t row = std::size_t{image.width} * 4;
  // With 5 rows, 0 swaps with 4 and 1 with 3, and the middle one stays.
  for (std::uint32_t y = 0; y < image.height / 2; ++y) {
    std::swap_ranges(image.rgba.begin() + static_cast<std::ptrdiff_t>(y * row),
                     image.rgba.begin() + static_cast<std::ptrdiff_t>((y + 1) * row),
                     image.rgba.begin() + static_cast<std::ptrdiff_t>((image.height - 1 - y) * row));
  }
  // What the window shows is opaque, whatever alpha blending left behind.
  for (std::size_t i = 3; i < image.rgba.size(); i += 4) image.rgba[i] = 255;
  return image;
}

}  // namespace platform
