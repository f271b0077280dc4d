/*
 * Turns file bytes into Image and Font assets, and Images back into PNG files. read_png loads a
 * file and hands its bytes to decode_png, the same function the asset server gets for "png", so
 * both routes accept and refuse the same pictures. Bad input comes back as a Diagnostic; an Image
 * whose buffer does not match its own size goes to fail() instead.
 */
#include "engine/loaders.h"

#include <png.h>

#include <cstdint>
#include <cstring>

#include "base/fail.h"

namespace engine {

namespace {

// libpng's simplified interface keeps its error recovery (longjmp) inside
// the library, so no jump crosses our frames.
png_image empty_png() {
  png_image png;
  // libpng wants the struct zeroed and the version filled in before any other call, and refuses a
  // version it does not know.
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  return png;
}

// Big-endian, as font files store numbers: bytes 00 01 00 00 give 0x00010000. Indexing is
// unchecked, so the caller makes sure that at + 3 lies inside b.
std::uint32_t read_u32(std::span<const std::byte> b, std::size_t at) {
  return (std::uint32_t{static_cast<std::uint8_t>(b[at])} << 24) |
         (std::uint32_t{static_cast<std::uint8_t>(b[at + 1])} << 16) |
         (std::uint32_t{static_cast<std::uint8_t>(b[at + 2])} << 8) |
         std::uint32_t{static_cast<std::uint8_t>(b[at + 3])};
}

std::uint16_t read_u16(std::span<const std::byte> b, std::size_t at) {
  return static_cast<std::uint16_t>((static_cast<std::uint8_t>(b[at]) << 8) | static_cast<std::uint8_t>(b[at + 1]));
}

}  // namespace

Outcome<Image> decode_png(std::span<const std::byte> bytes) {
  png_image png = empty_png();
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) {
    return Diagnostic{std::string("not a readable PNG image: ") + png.message};
  }
  // Only the header has been read so far. At the limit the pixels take 16384 * 16384 * 4 bytes, 1
  // GiB, which still fits the 32-bit arithmetic of PNG_IMAGE_SIZE.
  if (png.width == 0 || png.height == 0 || png.width > max_image_side || png.height > max_image_side) {
    const std::string size = std::to_string(png.width) + " x " + std::to_string(png.height);
    // Between begin and finish libpng holds read state of its own, which leaving early would leak.
    png_image_free(&png);
    return Diagnostic{"image size " + size + " is outside 1 .. " + std::to_string(max_image_side) + " per side"};
  }
  // Asks libpng to convert to this format. It must be set before PNG_IMAGE_SIZE, which works out
  // the bytes per pixel from it.
  png.format = PNG_FORMAT_RGBA;
  Image image;
  image.width = png.width;
  image.height = png.height;
  image.rgba.assign(PNG_IMAGE_SIZE(png), 0);
  if (!png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr)) {
    const std::string message = png.message;
    png_image_free(&png);
    return Diagnostic{"broken PNG image: " + message};
  }
  return image;
}

Outcome<Image> read_png(const std::filesystem::path& path) {
  FileRead read = read_asset_file(path);
  if (read.error) return std::move(*read.error);
  return decode_png(std::as_bytes(std::span<const char>(read.bytes)));
}

std::optional<Diagnostic> write_png(const std::filesystem::path& path, const Image& image) {
  // libpng reads as many bytes as width and height imply, so a short buffer would be overrun. The
  // product is widened first: 65536 * 65536 would wrap to 0 in 32 bits.
  if (image.rgba.size() != std::size_t{image.width} * image.height * 4) {
    fail("image of " + std::to_string(image.width) + " x " + std::to_string(image.height) + " pixels holds " +
         std::to_string(image.rgba.size()) + " bytes");
  }
  png_image png = empty_png();
  png.width = image.width;
  png.height = image.height;
  png.format = PNG_FORMAT_RGBA;
  if (!png_image_write_to_file(&png, path.c_str(), 0, image.rgba.data(), 0, nullptr)) return Diagnostic{png.message};
  return std::nullopt;
}

Outcome<Font> decode_font(std::span<const std::byte> bytes) {
  // The sfnt header: version tag, table count, then 16-byte table records.
  constexpr std::size_t header_size = 12;
  constexpr std::size_t record_size = 16;
  if (bytes.size() < header_size) return Diagnostic{"not a font: the file is too short"};
  const std::uint32_t tag = read_u32(bytes, 0);
  if (tag == 0x74746366) return Diagnostic{"font collections are not supported"};  // "ttcf"
  if (tag != 0x00010000 && tag != 0x74727565 && tag != 0x4F54544F) {               // 1.0, "true", "OTTO"
    return Diagnostic{"not a TrueType or OpenType font"};
  }
  const std::uint16_t tables = read_u16(bytes, 4);
  if (tables == 0) return Diagnostic{"broken font: no tables"};
  // Keeps the record reads in the loop below inside the file: 10 tables need 12 + 160 = 172 bytes.
  if (header_size + std::size_t{tables} * record_size > bytes.size()) {
    return Diagnostic{"broken font: the table directory is cut off"};
  }
  for (std::size_t i = 0; i < tables; ++i) {
    const std::size_t record = header_size + i * record_size;
    // Held in 64 bits so that the sum cannot wrap: offset 0xFFFFFFFF with length 2 would come to 1
    // in 32 bits and pass.
    const std::uint64_t offset = read_u32(bytes, record + 8);
    const std::uint64_t length = read_u32(bytes, record + 12);
    if (offset + length > bytes.size()) return Diagnostic{"broken font: a table lies past the end of the file"};
  }
  return Font{std::vector<std::byte>(bytes.begin(), bytes.end())};
}

void register_image_and_font_loaders(AssetServer& assets) {
  assets.register_loader<Image>({"png"}, decode_png);
  assets.register_loader<Font>({"ttf", "otf"}, decode_font);
}

}  // namespace engine
