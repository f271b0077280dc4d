/*
 * Moves RGBA pixels between memory and PNG files through libpng's simplified API, turning libpng
 * failures into a message that starts with the path.
 */
#include "png_io.h"

#include <png.h>

#include <cstring>

#include "fail.h"

// libpng's simplified interface handles its own error recovery, so no
// longjmp crosses our frames.
bool read_png(const std::string& path, RgbaImage& image, std::string& error) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) {
    error = path + ": " + png.message;
    return false;
  }
  // Must be set before PNG_IMAGE_SIZE, which derives the buffer size from it; libpng converts
  // other layouts to four bytes per pixel.
  png.format = PNG_FORMAT_RGBA;
  image.width = png.width;
  image.height = png.height;
  image.pixels.assign(PNG_IMAGE_SIZE(png), 0);
  if (!png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr)) {
    error = path + ": " + png.message;
    png_image_free(&png);
    return false;
  }
  return true;
}

bool write_png(const std::string& path, const RgbaImage& image, std::string& error) {
  // libpng gets no buffer length, so a short buffer would be read past its end. Widening first
  // keeps the product from wrapping at 32 bits.
  if (image.pixels.size() != std::size_t{image.width} * image.height * 4) fail("image buffer does not match its size");
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = image.width;
  png.height = image.height;
  png.format = PNG_FORMAT_RGBA;
  if (!png_image_write_to_file(&png, path.c_str(), 0, image.pixels.data(), 0, nullptr)) {
    error = path + ": " + png.message;
    return false;
  }
  return true;
}
