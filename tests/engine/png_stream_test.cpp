#include "engine/png_stream.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <variant>
#include <vector>

#include "engine/loaders.h"
#include "strict_png.h"

namespace {

using engine::PngColor;
using engine::PngHeader;

struct TempFile {
  std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("quorven-png-stream-" + std::to_string(::getpid()) + ".png");
  ~TempFile() {
    std::error_code ec;
    std::filesystem::remove(path, ec);
  }
};

// Pixels that neither repeat nor compress much, so that bands of every size
// carry real deflate blocks: channel c of pixel (x, y).
std::uint8_t pixel(std::uint32_t x, std::uint32_t y, std::uint32_t c) {
  return static_cast<std::uint8_t>((x * 7 + y * 13 + c * 101 + x * y * 31) ^ (x >> 2));
}

std::vector<std::uint8_t> scanlines_of(const PngHeader& h) {
  const std::uint32_t n = engine::png_pixel_bytes(h.color);
  std::vector<std::uint8_t> out;
  for (std::uint32_t y = 0; y < h.height; ++y) {
    out.push_back(0);
    for (std::uint32_t x = 0; x < h.width; ++x) {
      for (std::uint32_t c = 0; c < n; ++c) out.push_back(pixel(x, y, c));
    }
  }
  return out;
}

// What libpng reads back, compared with the pattern (opaque when RGB).
void expect_pattern(const engine::Image& image, const PngHeader& h) {
  ASSERT_EQ(image.width, h.width);
  ASSERT_EQ(image.height, h.height);
  for (std::uint32_t y = 0; y < h.height; ++y) {
    for (std::uint32_t x = 0; x < h.width; ++x) {
      for (std::uint32_t c = 0; c < 4; ++c) {
        const std::uint8_t expected = c == 3 && h.color == PngColor::Rgb ? 255 : pixel(x, y, c);
        ASSERT_EQ(image.rgba[(std::size_t{y} * h.width + x) * 4 + c], expected) << x << "," << y << " channel " << c;
      }
    }
  }
}

engine::Image image_of(Outcome<engine::Image> decoded) {
  if (const auto* d = std::get_if<Diagnostic>(&decoded)) {
    ADD_FAILURE() << d->message;
    return {};
  }
  return std::get<engine::Image>(std::move(decoded));
}
engine::Image read_back(const std::filesystem::path& path) { return image_of(engine::read_png(path)); }

// Bands of any length, cut anywhere (inside a pixel, inside a row, at row
// ends), compressed apart and joined, read back as the one image by the
// image library and by a strict reader that checks the zlib checksum.
TEST(PngStream, BandsCutAnywhereJoinIntoTheImage) {
  const struct {
    PngHeader header;
    std::size_t band;  // bytes per band; the last may be shorter
  } cases[] = {
      {{61, 37, PngColor::Rgb}, 1},       {{61, 37, PngColor::Rgb}, 7},    {{61, 37, PngColor::Rgb}, 184},
      {{61, 37, PngColor::Rgb}, 184 * 5}, {{61, 37, PngColor::Rgb}, 1000}, {{61, 37, PngColor::Rgb}, 1 << 20},
      {{61, 37, PngColor::Rgba}, 245},    {{1, 1, PngColor::Rgb}, 1},      {{300, 2, PngColor::Rgba}, 100000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.header.width) + "x" + std::to_string(c.header.height) + " bands of " +
                 std::to_string(c.band));
    const std::vector<std::uint8_t> raw = scanlines_of(c.header);
    TempFile file;
    engine::PngFile png;
    ASSERT_FALSE(png.open(file.path, c.header));
    for (std::size_t at = 0; at < raw.size(); at += c.band) {
      const std::size_t n = std::min(c.band, raw.size() - at);
      ASSERT_FALSE(png.append(engine::compress_png_band(std::span(raw).subspan(at, n), at + n == raw.size())));
    }
    ASSERT_FALSE(png.finish());
    expect_pattern(read_back(file.path), c.header);
    expect_pattern(image_of(read_png_strictly(file.path)), c.header);
  }
}

TEST(PngStream, WholeImageInMemory) {
  for (const PngHeader h : {PngHeader{45, 19, PngColor::Rgb}, PngHeader{8, 8, PngColor::Rgba}}) {
    const std::vector<std::uint8_t> bytes = engine::encode_png(h, scanlines_of(h));
    auto decoded = engine::decode_png(std::as_bytes(std::span(bytes)));
    ASSERT_TRUE(std::holds_alternative<engine::Image>(decoded)) << std::get<Diagnostic>(decoded).message;
    expect_pattern(std::get<engine::Image>(decoded), h);
    expect_pattern(image_of(decode_png_strictly(bytes)), h);
  }
}

TEST(PngStream, RepeatedPicturesShrinkFiftyfold) {
  // A 16 x 16 picture repeated over a wide image, as maps are.
  const PngHeader h{4096, 64, PngColor::Rgb};
  std::vector<std::uint8_t> raw;
  for (std::uint32_t y = 0; y < h.height; ++y) {
    raw.push_back(0);
    for (std::uint32_t x = 0; x < h.width; ++x) {
      for (std::uint32_t c = 0; c < 3; ++c) raw.push_back(pixel(x % 16, y % 16, c));
    }
  }
  EXPECT_LT(engine::encode_png(h, raw).size() * 50, raw.size());
}

TEST(PngStream, SaysWhyAFileCannotBeWritten) {
  const PngHeader h{100, 100, PngColor::Rgb};
  const std::vector<std::uint8_t> raw = scanlines_of(h);
  {
    engine::PngFile png;
    const auto failed = png.open("/nonexistent-folder/map.png", h);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->message, "No such file or directory");
  }
  if (std::filesystem::exists("/dev/full")) {
    // Every write fails as on a full disk, at the latest when the data is written.
    engine::PngFile png;
    std::optional<Diagnostic> failed = png.open("/dev/full", h);
    if (!failed) failed = png.append(engine::compress_png_band(raw, true));
    if (!failed) failed = png.finish();
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->message, "No space left on device");
  }
}

// The vector checksum against zlib's, over lengths around its steps and
// stretches, on bytes that push every sum to its largest (all 0xff) and on
// mixed bytes, continuing from a checksum other than 1.
TEST(PngStream, ChecksumIsZlibsAdler32) {
  std::vector<std::uint8_t> mixed(300000), full(300000, 0xff);
  for (std::size_t k = 0; k < mixed.size(); ++k) mixed[k] = pixel(static_cast<std::uint32_t>(k), 3, 1);
  for (const std::vector<std::uint8_t>* bytes : {&mixed, &full}) {
    for (const std::size_t n : {0, 1, 31, 32, 33, 5552, 16383, 16384, 16385, 65536 + 17, 300000}) {
      for (const std::uint32_t start : {1u, 0xfff0fff0u}) {
        const std::span<const std::uint8_t> part(bytes->data(), n);
        EXPECT_EQ(engine::adler32_of(part, start), adler32_z(start, part.data(), part.size()))
            << n << " bytes from " << start << (bytes == &full ? ", all 0xff" : "");
      }
    }
  }
}

TEST(PngStream, SidesUpToTheLargestAPngHolds) {
  EXPECT_FALSE(engine::png_size_problem({0x7fffffff, 1, PngColor::Rgb}));
  EXPECT_FALSE(engine::png_size_problem({1, 0x7fffffff, PngColor::Rgba}));
  EXPECT_TRUE(engine::png_size_problem({0x80000000u, 1, PngColor::Rgb}));
  EXPECT_TRUE(engine::png_size_problem({1, 0x80000000u, PngColor::Rgb}));
  EXPECT_TRUE(engine::png_size_problem({0, 5, PngColor::Rgb}));
  EXPECT_EQ(engine::png_row_bytes({0x7fffffff, 1, PngColor::Rgba}), 1 + 4ull * 0x7fffffff);
}

}  // namespace
