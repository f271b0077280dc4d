#include "maps/map_png.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <variant>
#include <vector>

#include "engine/loaders.h"
#include "map_support.h"
#include "strict_png.h"
#include "viewer.h"

namespace {

using namespace map_render_test;
using quorven_test::TempDir;

engine::Image image_of(Outcome<engine::Image> decoded) {
  if (const auto* d = std::get_if<Diagnostic>(&decoded)) {
    ADD_FAILURE() << d->message;
    return {};
  }
  return std::get<engine::Image>(std::move(decoded));
}
engine::Image read_back(const std::filesystem::path& path) { return image_of(engine::read_png(path)); }

MapPngResult write(const MapRegion& region, const std::filesystem::path& assets, std::uint32_t tile_px,
                   std::size_t band_bytes, unsigned threads, const std::filesystem::path& file) {
  MapPngOptions options;
  options.tile_px = tile_px;
  options.band_bytes = band_bytes;
  options.threads = threads;
  return write_map_png(region, assets, source_atlas(), options, file);
}

// The file, read by the PNG library and by a strict reader that checks the
// zlib checksum, holds the pixels of the in-memory render, however the rows
// are cut into bands: bands of whole rows of chunks, bands that end inside a
// chunk or a tile, bands of a piece of a row that end inside a chunk, and
// one band for everything.
TEST(MapPng, WritesThePixelsOfTheRender) {
  const std::uint32_t last_origin = 4294967280u;
  const struct {
    const char* name;
    MapRegion region;
    std::uint32_t tile_px;
    std::size_t band_bytes;
    unsigned threads;
  } cases[] = {
      {"whole chunk rows", {start_chunk(-2, -1), 6, 4}, 4, 6 * 64 * 3 * 64 + 64, 2},
      {"bands of 5 rows, ending inside chunks and tiles", {start_chunk(-2, -1), 6, 4}, 16, 5 * (1 + 6 * 256 * 3), 3},
      {"pieces of a row ending inside chunks", {start_chunk(-2, -1), 3, 2}, 8, 100 * 3, 2},
      {"pieces of a few bytes", {start_chunk(0, 0), 2, 1}, 2, 7, 1},
      {"one band", {start_chunk(-2, -1), 6, 4}, 1, 1 << 20, 0},
      {"the world's top-right corner", {{last_origin - 32, last_origin - 16}, 3, 2}, 16, 3 * 256 * 3 * 40, 2},
      {"the world's bottom-left corner", {{0, 0}, 2, 2}, 4, 1000, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::filesystem::path file = dir.path() / "map.png";
    const MapPngResult written = write(c.region, source_assets(), c.tile_px, c.band_bytes, c.threads, file);
    ASSERT_FALSE(written.failure) << written.failure->message;
    EXPECT_TRUE(written.complaints.empty());
    const engine::Image expected = render(c.region, source_assets(), c.tile_px).image;
    const engine::Image read = read_back(file);
    ASSERT_EQ(read.width, expected.width);
    ASSERT_EQ(read.height, expected.height);
    EXPECT_TRUE(read.rgba == expected.rgba);
    EXPECT_TRUE(image_of(read_png_strictly(file)).rgba == expected.rgba);
  }
}

// Each broken user build file is reported once, bottom row first, as by the
// in-memory render, even when its chunk spans several bands.
TEST(MapPng, ComplaintsComeOnceInTheOrderOfTheRender) {
  const MapRegion region{start_chunk(-8, -5), 5, 10};
  TempDir assets;
  std::filesystem::copy_file(source_assets() / "atlas.png", assets.path() / "atlas.png");
  for (const WorldTile origin : user_build_origins(region)) write_file(assets.path() / user_build_path(origin), "(");
  const MapImage expected = render(region, assets.path(), 4, 1);
  ASSERT_GE(expected.complaints.size(), 2u);
  for (const std::size_t band_bytes : {std::size_t{7 * (1 + 5 * 64 * 3)}, std::size_t{50}, std::size_t{1} << 20}) {
    SCOPED_TRACE(band_bytes);
    TempDir dir;
    const MapPngResult written = write(region, assets.path(), 4, band_bytes, 2, dir.path() / "map.png");
    ASSERT_FALSE(written.failure);
    EXPECT_EQ(written.complaints, expected.complaints);
    EXPECT_TRUE(read_back(dir.path() / "map.png").rgba == expected.image.rgba);
  }
}

// Rows of an RGB PNG with unfiltered rows, read one at a time through zlib:
// for images larger than the image loader takes.
class PngRows {
 public:
  explicit PngRows(const std::filesystem::path& path) : in_(path, std::ios::binary) {
    char signature[8];
    in_.read(signature, 8);
    next_chunk();
    EXPECT_EQ(type_, "IHDR");
    std::uint8_t ihdr[13];
    in_.read(reinterpret_cast<char*>(ihdr), 13);
    width = be32(ihdr);
    height = be32(ihdr + 4);
    EXPECT_EQ(ihdr[9], 2) << "colour type";
    in_.ignore(4);  // CRC
    type_.clear();
    remaining_ = 0;
    inflateInit(&z_);
    row_.resize(1 + std::size_t{width} * 3);
  }
  ~PngRows() { inflateEnd(&z_); }

  // The next row (its filter byte, then its pixels), or empty once the
  // data ends.
  const std::vector<std::uint8_t>& next() {
    z_.next_out = row_.data();
    z_.avail_out = static_cast<uInt>(row_.size());
    while (z_.avail_out > 0) {
      if (z_.avail_in == 0) {
        while (remaining_ == 0) {
          if (!type_.empty()) in_.ignore(4);  // CRC of the chunk before
          next_chunk();
          if (!in_ || type_ == "IEND") {
            row_.clear();
            return row_;
          }
          if (type_ != "IDAT") in_.ignore(remaining_), remaining_ = 0;
        }
        data_.resize(std::min<std::uint32_t>(remaining_, 1 << 16));
        in_.read(reinterpret_cast<char*>(data_.data()), static_cast<std::streamsize>(data_.size()));
        remaining_ -= static_cast<std::uint32_t>(data_.size());
        z_.next_in = data_.data();
        z_.avail_in = static_cast<uInt>(data_.size());
      }
      const int status = inflate(&z_, Z_NO_FLUSH);
      if (status != Z_OK && status != Z_STREAM_END) {
        ADD_FAILURE() << "inflate: " << status;
        row_.clear();
        return row_;
      }
      if (status == Z_STREAM_END) ended = true;
    }
    EXPECT_EQ(row_[0], 0) << "filter";
    return row_;
  }

  std::uint32_t width = 0, height = 0;
  bool ended = false;  // the zlib stream ended, its checksum checked

 private:
  static std::uint32_t be32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
  }
  void next_chunk() {
    std::uint8_t head[8];
    in_.read(reinterpret_cast<char*>(head), 8);
    remaining_ = be32(head);
    type_.assign(reinterpret_cast<char*>(head + 4), 4);
  }

  std::ifstream in_;
  z_stream z_{};
  std::string type_;
  std::uint32_t remaining_ = 0;
  std::vector<std::uint8_t> data_, row_;
};

std::uint64_t peak_resident_bytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;
}

// 640,000 pixels wide: far more than the in-memory render could hold within
// the memory a band takes. Memory grows by much less than the image.
TEST(MapPng, WideExportKeepsMemoryBounded) {
  const MapRegion region{start_chunk(-5000, 0), 10000, 1};
  TempDir dir;
  const std::filesystem::path file = dir.path() / "wide.png";
  const std::uint64_t before = peak_resident_bytes();
  const MapPngResult written = write(region, source_assets(), 4, map_band_bytes, 2, file);
  const std::uint64_t grown = peak_resident_bytes() - before;
  ASSERT_FALSE(written.failure) << written.failure->message;
  const std::uint64_t raw = 640000ull * 64 * 3;
  EXPECT_LT(grown, raw / 3) << "grew by " << grown << " bytes for " << raw << " raw bytes";
  EXPECT_GT(std::filesystem::file_size(file), 100000u);
  EXPECT_LT(std::filesystem::file_size(file), raw / 20);

  // A few chunks across the image, each compared with its own render.
  PngRows rows(file);
  ASSERT_EQ(rows.width, 640000u);
  ASSERT_EQ(rows.height, 64u);
  const std::uint32_t sampled[] = {0, 4999, 5000, 7777, 9999};
  std::vector<engine::Image> expected;
  for (const std::uint32_t i : sampled) {
    expected.push_back(render({{region.origin.x + 16 * i, region.origin.y}, 1, 1}, source_assets(), 4).image);
  }
  for (std::uint32_t y = 0; y < 64; ++y) {
    const std::vector<std::uint8_t>& row = rows.next();
    ASSERT_EQ(row.size(), 1 + 640000u * 3) << "row " << y;
    for (std::size_t k = 0; k < std::size(sampled); ++k) {
      for (std::uint32_t x = 0; x < 64; ++x) {
        for (std::uint32_t c = 0; c < 3; ++c) {
          ASSERT_EQ(row[1 + (std::size_t{sampled[k]} * 64 + x) * 3 + c], expected[k].rgba[(y * 64 + x) * 4 + c])
              << "chunk " << sampled[k] << " pixel " << x << "," << y;
        }
      }
    }
  }
  EXPECT_TRUE(rows.next().empty());
  EXPECT_TRUE(rows.ended);
}

TEST(MapPng, FailedWriteSaysWhy) {
  const MapRegion region{start_chunk(0, 0), 4, 4};
  TempDir dir;
  const MapPngResult missing = write(region, source_assets(), 16, map_band_bytes, 2, dir.path() / "no" / "map.png");
  ASSERT_TRUE(missing.failure);
  EXPECT_EQ(missing.failure->message, "No such file or directory");
  if (std::filesystem::exists("/dev/full")) {
    const MapPngResult full = write(region, source_assets(), 16, 10000, 2, "/dev/full");
    ASSERT_TRUE(full.failure);
    EXPECT_EQ(full.failure->message, "No space left on device");
  }
}

}  // namespace
