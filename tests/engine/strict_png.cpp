/*
 * Turns PNG bytes into RGBA pixels in three passes, stopping with a Diagnostic at the first thing
 * it refuses. The first pass walks the chunks, checks their CRCs and order, and gathers the IDAT
 * data into one buffer. The second inflates that buffer into filtered rows, and the third undoes
 * the filters and widens the pixels. Reading from a path goes through the same decoder, while the
 * comparison with the image library reports through gtest instead of returning a Diagnostic.
 */
#include "strict_png.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/loaders.h"

namespace {

std::uint32_t be32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// Paeth's predictor from the PNG format.
std::uint8_t paeth(int a, int b, int c) {
  // Ties go to a, then b, then c, an order the format fixes, so the comparisons cannot be
  // rearranged. With a = 10, b = 20, c = 15, p is 15 and the distances are 5, 5 and 0, which picks
  // c.
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return static_cast<std::uint8_t>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// Undoes each row's filter in place; false when a row names no filter.
bool unfilter(std::vector<std::uint8_t>& rows, std::size_t row_bytes, std::size_t pixel_bytes) {
  for (std::size_t at = 0; at < rows.size(); at += row_bytes) {
    std::uint8_t* row = rows.data() + at + 1;
    // Rows go top to bottom because each is restored from the row above after that row's own
    // filter is undone; the first row counts the bytes above it as 0.
    const std::uint8_t* up = at == 0 ? nullptr : rows.data() + at - row_bytes + 1;
    for (std::size_t i = 0; i + 1 < row_bytes; ++i) {
      const int a = i >= pixel_bytes ? row[i - pixel_bytes] : 0;
      const int b = up ? up[i] : 0;
      const int c = up && i >= pixel_bytes ? up[i - pixel_bytes] : 0;
      switch (rows[at]) {
        case 0: break;
        case 1: row[i] = static_cast<std::uint8_t>(row[i] + a); break;
        case 2: row[i] = static_cast<std::uint8_t>(row[i] + b); break;
        // The sum is taken as an int, so 200 and 100 give 150 rather than wrapping at 256 before
        // the halving.
        case 3: row[i] = static_cast<std::uint8_t>(row[i] + (a + b) / 2); break;
        case 4: row[i] = static_cast<std::uint8_t>(row[i] + paeth(a, b, c)); break;
        default: return false;
      }
    }
  }
  return true;
}

}  // namespace

Outcome<engine::Image> decode_png_strictly(std::span<const std::uint8_t> bytes) {
  constexpr std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (bytes.size() < 8 || !std::equal(signature, signature + 8, bytes.begin())) return Diagnostic{"no PNG signature"};
  engine::Image image;
  std::uint32_t pixel_bytes = 0;
  std::vector<std::uint8_t> stream;
  bool seen_idat = false, idat_ended = false, ended = false;
  for (std::size_t at = 8; at < bytes.size();) {
    if (ended) return Diagnostic{"bytes after IEND"};
    if (bytes.size() - at < 12) return Diagnostic{"a chunk cut short at byte " + std::to_string(at)};
    const std::uint32_t length = be32(&bytes[at]);
    // The check above leaves at least 12 bytes, so this subtraction cannot wrap, and the data and
    // CRC read below lie inside the buffer.
    if (length > 0x7fffffff || bytes.size() - at - 12 < length) return Diagnostic{"a chunk longer than the file"};
    const std::string type(reinterpret_cast<const char*>(&bytes[at + 4]), 4);
    const std::uint8_t* data = &bytes[at + 8];
    // The CRC covers the type and the data but not the length, hence 4 + length bytes from the
    // type on.
    const uLong crc = crc32(crc32(0, nullptr, 0), &bytes[at + 4], 4 + length);
    if (crc != be32(data + length)) return Diagnostic{"wrong CRC in " + type + " at byte " + std::to_string(at)};
    const bool first = at == 8;
    at += 12 + std::size_t{length};
    // Refuses both a file that starts with another chunk and a second IHDR later on.
    if (first != (type == "IHDR")) return Diagnostic{"IHDR is not the first chunk"};
    if (type == "IHDR") {
      if (length != 13) return Diagnostic{"IHDR of " + std::to_string(length) + " bytes"};
      image.width = be32(data);
      image.height = be32(data + 4);
      pixel_bytes = data[9] == 2 ? 3 : data[9] == 6 ? 4 : 0;
      if (image.width == 0 || image.height == 0 || data[8] != 8 || pixel_bytes == 0 || data[10] != 0 || data[11] != 0 ||
          data[12] != 0) {
        return Diagnostic{"an IHDR this reader does not take"};
      }
    } else if (type == "IDAT") {
      if (idat_ended) return Diagnostic{"IDAT chunks apart"};
      stream.insert(stream.end(), data, data + length);
    } else if (type == "IEND") {
      ended = true;
    }
    seen_idat |= type == "IDAT";
    // Set by the first other chunk after an IDAT, so IDAT, tEXt, IDAT is refused at the third.
    idat_ended = seen_idat && type != "IDAT";
  }
  if (!ended) return Diagnostic{"no IEND"};

  const std::size_t row_bytes = 1 + std::size_t{image.width} * pixel_bytes;
  std::vector<std::uint8_t> rows(row_bytes * image.height);
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return Diagnostic{"zlib would not start"};
  z.next_in = stream.data();
  z.avail_in = static_cast<uInt>(stream.size());
  z.next_out = rows.data();
  z.avail_out = static_cast<uInt>(rows.size());
  // The output buffer is exactly the rows' size, so Z_STREAM_END from this one call means that the
  // whole stream, checksum included, was read without needing more room.
  const int status = inflate(&z, Z_FINISH);
  const std::string said = z.msg ? z.msg : "";
  const std::size_t out = z.total_out, left_in = z.avail_in;
  inflateEnd(&z);
  if (status == Z_DATA_ERROR) return Diagnostic{"zlib: " + said};
  if (status != Z_STREAM_END) {
    return Diagnostic{out < rows.size() ? "the zlib stream ends before the last row"
                                        : "the zlib stream holds more than the rows"};
  }
  if (out != rows.size()) return Diagnostic{"the zlib stream ends before the last row"};
  if (left_in != 0) return Diagnostic{std::to_string(left_in) + " bytes after the end of the zlib stream"};
  if (!unfilter(rows, row_bytes, pixel_bytes)) return Diagnostic{"a row with an unknown filter"};

  image.rgba.reserve(std::size_t{image.width} * image.height * 4);
  for (std::uint32_t y = 0; y < image.height; ++y) {
    const std::uint8_t* p = rows.data() + y * row_bytes + 1;
    for (std::uint32_t x = 0; x < image.width; ++x, p += pixel_bytes) {
      image.rgba.insert(image.rgba.end(), {p[0], p[1], p[2], pixel_bytes == 4 ? p[3] : std::uint8_t{255}});
    }
  }
  return image;
}

Outcome<engine::Image> read_png_strictly(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Diagnostic{"cannot be opened"};
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return decode_png_strictly(bytes);
}

engine::Image decode_png_both_ways(std::span<const std::uint8_t> bytes, const char* what) {
  auto decoded = engine::decode_png(std::as_bytes(bytes));
  if (const auto* error = std::get_if<Diagnostic>(&decoded)) {
    ADD_FAILURE() << error->message;
    // ADD_FAILURE records the failure but does not leave the function, so the return has to.
    return {};
  }
  const auto strict = decode_png_strictly(bytes);
  if (const auto* error = std::get_if<Diagnostic>(&strict)) {
    ADD_FAILURE() << "a strict PNG reader refuses the " << what << ": " << error->message;
  } else if (!(std::get<engine::Image>(strict).rgba == std::get<engine::Image>(decoded).rgba)) {
    ADD_FAILURE() << "a strict PNG reader sees other pixels";
  }
  return std::get<engine::Image>(std::move(decoded));
}
