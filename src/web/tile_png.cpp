#include "web/tile_png.h"

#include <png.h>

#include <cstring>
#include <vector>

#include "base/fail.h"

std::string encode_tile_png(const engine::Image& image) {
  const std::size_t pixels = std::size_t{image.width} * image.height;
  if (image.rgba.size() != pixels * 4) fail_length_mismatch("tile pixels", pixels * 4, image.rgba.size());
  std::vector<std::uint8_t> rgb(pixels * 3);
  for (std::size_t p = 0; p < pixels; ++p) std::memcpy(&rgb[p * 3], &image.rgba[p * 4], 3);

  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = image.width;
  png.height = image.height;
  png.format = PNG_FORMAT_RGB;
  png.flags = PNG_IMAGE_FLAG_FAST;
  // The largest a PNG of this size can be, so one pass writes it.
  png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(png);
  std::string bytes(size, '\0');
  if (!png_image_write_to_memory(&png, bytes.data(), &size, 0, rgb.data(), 0, nullptr)) {
    fail(std::string("PNG encoder refused a map tile: ") + png.message);
  }
  // A copy of the exact size: the buffer is several times larger, and tiles
  // are kept in memory by the thousand.
  return std::string(bytes.data(), size);
}
