#pragma once
// Asset loaders for the files the renderer draws: PNG images and TrueType
// fonts. Plain decoding, no window or GPU: tools use the same functions.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "engine/assets.h"
#include "engine/render.h"

namespace engine {

// Larger images are refused before any pixel memory is taken: a hostile or
// damaged header must not ask for gigabytes, and no GPU takes such a texture.
inline constexpr std::uint32_t max_image_side = 16384;

// Any PNG colour type and depth, converted to 8-bit RGBA.
Outcome<Image> decode_png(std::span<const std::byte> bytes);

// Reads and decodes a PNG file, or says why it cannot (describe() it with
// the path).
Outcome<Image> read_png(const std::filesystem::path& path);

// Writes 8-bit RGBA; nothing, or why the file could not be written. The
// caller decides what to print.
std::optional<Diagnostic> write_png(const std::filesystem::path& path, const Image& image);

// Checks that the bytes hold a TrueType/OpenType font whose table directory
// lies inside the file; the glyphs themselves are read by the rasteriser.
Outcome<Font> decode_font(std::span<const std::byte> bytes);

// "png" as Image, "ttf" and "otf" as Font.
void register_image_and_font_loaders(AssetServer& assets);

}  // namespace engine
