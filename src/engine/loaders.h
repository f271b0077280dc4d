#pragma once
// Asset loaders for the files the renderer draws: PNG images and TrueType
// fonts. Plain decoding, no window or GPU: tools use the same functions.
#include <cstddef>
#include <filesystem>
#include <span>
#include <string>

#include "engine/assets.h"
#include "engine/render.h"

namespace engine {

// Larger images are refused before any pixel memory is taken: a hostile or
// damaged header must not ask for gigabytes, and no GPU takes such a texture.
inline constexpr std::uint32_t max_image_side = 16384;

// Any PNG colour type and depth, converted to 8-bit RGBA.
LoadResult<Image> decode_png(std::span<const std::byte> bytes);

// Reads and decodes a PNG file. A file that cannot be read or decoded is
// reported through `error` (with the path) and false.
bool read_png(const std::filesystem::path& path, Image& image, std::string& error);

// Writes 8-bit RGBA. A file that cannot be written is reported through
// `error` (with the path) and false; the caller decides what to print.
bool write_png(const std::filesystem::path& path, const Image& image, std::string& error);

// Checks that the bytes hold a TrueType/OpenType font whose table directory
// lies inside the file; the glyphs themselves are read by the rasteriser.
LoadResult<Font> decode_font(std::span<const std::byte> bytes);

// "png" as Image, "ttf" and "otf" as Font.
void register_image_and_font_loaders(AssetServer& assets);

}  // namespace engine
