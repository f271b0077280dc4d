/*
 * Turns an RGBA image into rows of three bytes per pixel, each behind its filter byte, and hands
 * them to the PNG encoder once the pixel buffer is known to match the width and height.
 */
#include "web/tile_png.h"

#include <cstring>
#include <vector>

#include "base/fail.h"
#include "engine/png_stream.h"

std::string encode_tile_png(const engine::Image& image) {
  const std::size_t pixels = std::size_t{image.width} * image.height;
  if (image.rgba.size() != pixels * 4) fail_length_mismatch("tile pixels", pixels * 4, image.rgba.size());
  const engine::PngHeader header{image.width, image.height, engine::PngColor::Rgb};
  // Each scanline: filter byte 0 (none), then the pixels without their alpha.
  const std::size_t row_bytes = engine::png_row_bytes(header);
  std::vector<std::uint8_t> scanlines(row_bytes * image.height);
  for (std::uint32_t y = 0; y < image.height; ++y) {
    std::uint8_t* row = scanlines.data() + y * row_bytes;
    row[0] = 0;
    const std::uint8_t* rgba = image.rgba.data() + std::size_t{y} * image.width * 4;
    // Steps four bytes in the source and three in the row: pixel 2 is copied from offset 8 to
    // offset 7.
    for (std::uint32_t x = 0; x < image.width; ++x) std::memcpy(row + 1 + std::size_t{x} * 3, rgba + x * 4, 3);
  }
  const std::vector<std::uint8_t> png = engine::encode_png(header, scanlines);
  return std::string(png.begin(), png.end());
}
