/*
 * Checks the PNG writer, the PNG and font decoders, and the asset server that runs both kinds of
 * loader. Inputs come from files in a temporary folder, from PNGs that libpng encodes in memory,
 * and from byte arrays that are cut or patched by hand. The decoders return a variant, so a test
 * first checks which alternative it holds and only then reads the image, the font or the
 * diagnostic. The last test sends good and broken files through the server and reads its captured
 * error output to count the reports.
 */
#include "engine/loaders.h"

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/assets.h"

namespace {

using namespace engine;
namespace fs = std::filesystem;

const fs::path system_font = "/usr/share/fonts/truetype/paratype/PTM55F.ttf";

std::vector<std::byte> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> chars((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::byte> bytes(chars.size());
  std::memcpy(bytes.data(), chars.data(), chars.size());
  return bytes;
}

std::vector<std::byte> as_bytes(const std::string& s) {
  std::vector<std::byte> b(s.size());
  std::memcpy(b.data(), s.data(), s.size());
  return b;
}

// Encodes pixels of any simplified-libpng format, for inputs our writer never makes.
std::vector<std::byte> encode(std::uint32_t w, std::uint32_t h, std::uint32_t format,
                              const std::vector<std::uint8_t>& px) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = w;
  png.height = h;
  png.format = format;
  png_alloc_size_t size = 0;
  // The call with a null buffer only stores the size needed; the second call encodes into the
  // buffer. A row stride of 0 tells libpng that the rows lie packed one after another.
  EXPECT_TRUE(png_image_write_to_memory(&png, nullptr, &size, 0, px.data(), 0, nullptr));
  std::vector<std::byte> out(size);
  EXPECT_TRUE(png_image_write_to_memory(&png, out.data(), &size, 0, px.data(), 0, nullptr));
  // The second call sets size to the bytes really written, so the buffer is trimmed to it and no
  // padding follows the image.
  out.resize(size);
  return out;
}

// Bit-by-bit CRC-32 as PNG chunks store it. 0u - (c & 1u) is all ones when the low bit is set and
// zero otherwise, so the polynomial is mixed in without a branch.
std::uint32_t crc32(const std::byte* data, std::size_t n) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) {
    c ^= static_cast<std::uint8_t>(data[i]);
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return c ^ 0xFFFFFFFFu;
}

// Stores v with its highest byte first, the order PNG and font headers use: 100000 is 0x000186A0
// and becomes 00 01 86 A0. The caller must leave four writable bytes at the address.
void put_u32(std::byte* at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::byte>(v >> (24 - 8 * i));
}

class PngFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep apart the folders of test processes that run at the
    // same time.
    dir = fs::temp_directory_path() / ("quorven-loaders-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

TEST_F(PngFiles, WrittenPixelsReadBackExactlyWithRowsFromTheTop) {
  Image image;
  image.width = 3;
  image.height = 2;
  // The third pixel is blue with alpha 0, so a path that premultiplied colours or cleared hidden
  // pixels would fail the comparison.
  image.rgba = {255, 0,  0,  255, /**/ 0, 255, 0, 128, /**/ 0,   0,   255, 0,
                10,  20, 30, 40,  /**/ 1, 2,   3, 4,   /**/ 250, 251, 252, 253};
  const auto written = write_png(dir / "a.png", image);
  ASSERT_FALSE(written) << written->message;
  auto decoded = decode_png(read_file(dir / "a.png"));
  // The streamed std::get runs only when the assertion fails, which is when the variant holds the
  // diagnostic.
  ASSERT_TRUE(std::holds_alternative<Image>(decoded)) << std::get<Diagnostic>(decoded).message;
  const Image& back = std::get<Image>(decoded);
  EXPECT_EQ(back.width, 3u);
  EXPECT_EQ(back.height, 2u);
  EXPECT_EQ(back.rgba, image.rgba);
}

TEST_F(PngFiles, WriteToAnUnwritablePlaceReportsThePath) {
  Image image{1, 1, {0, 0, 0, 255}};
  // SetUp makes only dir, so the parent of this path does not exist and the file cannot be
  // created.
  const std::filesystem::path path = dir / "missing-folder" / "a.png";
  const auto written = write_png(path, image);
  ASSERT_TRUE(written);
  const std::string error = describe(path.string(), *written);
  EXPECT_NE(error.find("missing-folder"), std::string::npos) << error;
}

TEST(DecodePng, GreyAndGreyAlphaBecomeRgba) {
  auto grey = decode_png(encode(2, 1, PNG_FORMAT_GRAY, {7, 200}));
  ASSERT_TRUE(std::holds_alternative<Image>(grey));
  EXPECT_EQ(std::get<Image>(grey).rgba, (std::vector<std::uint8_t>{7, 7, 7, 255, 200, 200, 200, 255}));

  auto grey_alpha = decode_png(encode(1, 1, PNG_FORMAT_GA, {90, 30}));
  ASSERT_TRUE(std::holds_alternative<Image>(grey_alpha));
  const Image& ga = std::get<Image>(grey_alpha);
  // The alpha must come through unchanged, while for the colour only three equal channels are
  // required, not the value 90.
  EXPECT_EQ(ga.rgba[3], 30);
  EXPECT_EQ(ga.rgba[0], ga.rgba[1]);
  EXPECT_EQ(ga.rgba[1], ga.rgba[2]);
}

TEST(DecodePng, RejectsWhatIsNotAWholeImage) {
  const std::vector<std::byte> good = encode(4, 4, PNG_FORMAT_RGBA, std::vector<std::uint8_t>(64, 99));
  const std::vector<std::byte> signature_only(good.begin(), good.begin() + 8);
  // The last 20 bytes are the 12-byte IEND chunk, the 4-byte CRC of the data chunk before it, and
  // the last 4 bytes of that chunk's data.
  const std::vector<std::byte> cut_in_data(good.begin(), good.end() - 20);
  struct Case {
    const char* name;
    std::vector<std::byte> bytes;
  };
  const Case cases[] = {
      {"empty", {}},
      {"text", as_bytes("hello, not a picture")},
      {"signature only", signature_only},
      {"cut inside the pixel data", cut_in_data},
  };
  for (const Case& c : cases) {
    auto result = decode_png(c.bytes);
    ASSERT_TRUE(std::holds_alternative<Diagnostic>(result)) << c.name;
    EXPECT_FALSE(std::get<Diagnostic>(result).message.empty()) << c.name;
  }
}

// At four bytes a pixel this size would take 40,000,000,000 bytes, while the file still carries
// the data of one pixel. Looking for both sides in the message ties the refusal to the size and
// not to the missing data.
TEST(DecodePng, RefusesAHugeSizeBeforeTakingMemory) {
  std::vector<std::byte> png = encode(1, 1, PNG_FORMAT_RGBA, {1, 2, 3, 4});
  // IHDR follows the 8-byte signature: length, "IHDR", width, height, ..., CRC.
  put_u32(&png[16], 100000);
  put_u32(&png[20], 100000);
  // The CRC covers the 4-byte type and the 13 header bytes, offsets 12 to 28, and is stored at 29.
  // Left stale, it could get the file rejected for its checksum before its size counts.
  put_u32(&png[29], crc32(&png[12], 17));
  auto result = decode_png(png);
  ASSERT_TRUE(std::holds_alternative<Diagnostic>(result));
  EXPECT_NE(std::get<Diagnostic>(result).message.find("100000 x 100000"), std::string::npos)
      << std::get<Diagnostic>(result).message;
}

TEST(DecodeFont, AcceptsARealFont) {
  if (!fs::exists(system_font)) GTEST_SKIP() << system_font << " is not installed";
  auto result = decode_font(read_file(system_font));
  ASSERT_TRUE(std::holds_alternative<Font>(result)) << std::get<Diagnostic>(result).message;
  EXPECT_EQ(std::get<Font>(result).bytes.size(), fs::file_size(system_font));
}

TEST(DecodeFont, RejectsBrokenFonts) {
  // A font file begins with a 12-byte header followed by a 16-byte record for each table. The
  // vector starts zeroed, so only the fields that matter are set. The table claims bytes 20 to
  // 1020 of a file that is 28 bytes long.
  std::vector<std::byte> one_table(12 + 16);
  put_u32(&one_table[0], 0x00010000);
  one_table[5] = std::byte{1};         // one table
  put_u32(&one_table[12 + 8], 20);     // offset
  put_u32(&one_table[12 + 12], 1000);  // length past the end
  // Twenty bytes hold the header and only half of the one record it announces.
  std::vector<std::byte> cut_directory(one_table.begin(), one_table.begin() + 20);
  std::vector<std::byte> no_tables(one_table.begin(), one_table.begin() + 12);
  no_tables[5] = std::byte{0};
  struct Case {
    const char* name;
    std::vector<std::byte> bytes;
  };
  const Case cases[] = {
      {"empty", {}},
      {"a picture", as_bytes("\x89PNG\r\n\x1a\n and more bytes here")},
      {"a collection", as_bytes("ttcf\0\1\0\0\0\0\0\0")},
      {"no tables", no_tables},
      {"directory cut off", cut_directory},
      {"table past the end", one_table},
  };
  for (const Case& c : cases) {
    auto result = decode_font(c.bytes);
    EXPECT_TRUE(std::holds_alternative<Diagnostic>(result)) << c.name;
  }
}

TEST_F(PngFiles, TheAssetServerLoadsImagesAndFontsAndReportsABrokenOneOnce) {
  Image image{2, 2, std::vector<std::uint8_t>(16, 77)};
  const auto written = write_png(dir / "atlas.png", image);
  ASSERT_FALSE(written) << written->message;
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // server looks for it.
  std::ofstream(dir / "broken.png") << "not a png";
  std::ofstream(dir / "broken.ttf") << "not a font";

  AssetServer assets(dir);
  register_image_and_font_loaders(assets);
  ::testing::internal::CaptureStderr();
  Handle<Image> atlas = assets.load<Image>("atlas.png");
  Handle<Image> broken = assets.load<Image>("broken.png");
  Handle<Font> broken_font = assets.load<Font>("broken.ttf");
  // The states and the log are read only after the server is idle; earlier, a load could still be
  // pending and its report missing.
  assets.wait_idle();
  const std::string log = ::testing::internal::GetCapturedStderr();

  ASSERT_NE(assets.get(atlas), nullptr);
  EXPECT_EQ(assets.get(atlas)->rgba, image.rgba);
  EXPECT_EQ(assets.load_state(broken), LoadState::Failed);
  EXPECT_EQ(assets.load_state(broken_font), LoadState::Failed);
  // Counts the places where the text occurs, searching again one character after each match.
  const auto count = [&log](const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("broken.png"), 1u) << log;
  EXPECT_EQ(count("broken.ttf"), 1u) << log;
  EXPECT_EQ(count("atlas.png"), 0u) << log;
}

}  // namespace
