#pragma once
// PNG files written band by band. The rows of an image are cut into bands
// (runs of the scanline bytes, in order); each band is compressed on its own,
// on any thread, and appended to the file as soon as the bands before it are,
// so neither the image nor its compressed form is ever held whole. The bands
// join into the one zlib stream a PNG holds: every band but the last ends on
// a flush to a byte boundary, and their checksums are combined.
//
//   const PngHeader header{width, height, PngColor::Rgb};
//   PngFile file;
//   if (auto failed = file.open(path, header)) ...;
//   for (each band, in order) {
//     std::vector<std::uint8_t> rows = ...;  // each row: filter byte 0, then its pixels
//     if (auto failed = file.append(compress_png_band(rows, last))) ...;
//   }
//   if (auto failed = file.finish()) ...;
//
// Small images go through encode_png in one piece.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "base/diagnostic.h"

namespace engine {

// 8-bit channels; the values are the PNG colour types.
enum class PngColor : std::uint8_t { Rgb = 2, Rgba = 6 };

// The longest side a PNG can have.
inline constexpr std::uint32_t png_max_side = 0x7fffffff;

struct PngHeader {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  PngColor color = PngColor::Rgb;
};

std::uint32_t png_pixel_bytes(PngColor color);
// Bytes of one scanline: the filter byte and the pixels.
std::uint64_t png_row_bytes(const PngHeader& header);
// Why a PNG of this size cannot be written, or nothing.
std::optional<Diagnostic> png_size_problem(const PngHeader& header);

// Fast: the maps this writes are pictures repeated over and over, which the
// fastest level already shrinks about a hundredfold.
inline constexpr int png_default_level = 1;

// A run of the scanline bytes, compressed.
struct PngBand {
  std::vector<std::uint8_t> deflated;  // raw deflate data
  std::uint32_t adler = 1;             // Adler-32 of the raw bytes
  std::uint64_t raw_bytes = 0;
  bool last = false;  // ends the stream; every other band ends on a byte boundary
};

// The Adler-32 checksum of bytes, continuing from adler.
std::uint32_t adler32_of(std::span<const std::uint8_t> bytes, std::uint32_t adler = 1);

// Compresses a run of scanline bytes; last says it ends the image. Safe to
// call on many threads at once.
PngBand compress_png_band(std::span<const std::uint8_t> scanlines, bool last, int level = png_default_level);

// A PNG file being written. Appending more or fewer scanline bytes than the
// header asks for is a broken invariant.
class PngFile {
 public:
  PngFile() = default;
  PngFile(const PngFile&) = delete;
  PngFile& operator=(const PngFile&) = delete;
  ~PngFile();

  // Creates or truncates the file and writes the header. Diagnostics say
  // why the file cannot be written (the system's words), not which file.
  std::optional<Diagnostic> open(const std::filesystem::path& path, const PngHeader& header);
  std::optional<Diagnostic> append(const PngBand& band);
  // Ends the stream and the file and closes it, its bytes on the disk.
  std::optional<Diagnostic> finish();

 private:
  std::optional<Diagnostic> write_chunk(const char type[4], std::span<const std::uint8_t> data,
                                        std::span<const std::uint8_t> more = {});
  std::optional<Diagnostic> write_all(std::span<const std::uint8_t> bytes);

  int fd_ = -1;
  PngHeader header_;
  std::uint64_t raw_expected_ = 0;
  std::uint64_t raw_written_ = 0;
  std::uint32_t adler_ = 1;
  bool ended_ = false;
};

// A whole image in one piece: its scanlines (each row a filter byte, then
// its pixels) as the bytes of a PNG file.
std::vector<std::uint8_t> encode_png(const PngHeader& header, std::span<const std::uint8_t> scanlines,
                                     int level = png_default_level);

}  // namespace engine
