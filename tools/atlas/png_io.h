#pragma once
// Reading and writing 8-bit RGBA PNG files for the atlas tools.
#include <cstdint>
#include <string>
#include <vector>

struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // row-major from the top row, 4 bytes per pixel
};

// A file that cannot be read or written is a user's mistake (a wrong path, a
// full disk), not a broken invariant: both report it through `error` and
// return false, and the tool decides what to print.
bool read_png(const std::string& path, RgbaImage& image, std::string& error);
bool write_png(const std::string& path, const RgbaImage& image, std::string& error);
