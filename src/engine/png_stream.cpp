/*
 * Compresses scanline bytes into deflate bands and writes them out as the chunks of a PNG file.
 * compress_png_band keeps its working state per thread; PngFile then takes the bands in image
 * order through open, append and finish, counting raw bytes against the header and folding the
 * bands' checksums into one. encode_png builds the same layout in memory from a single band.
 * System errors return as a Diagnostic, while a wrong order of calls or a wrong byte count goes to
 * fail().
 */
#include "engine/png_stream.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string>

#include "base/fail.h"
#include "base/isa.h"

#if QUORVEN_HAS_AVX2_PATH
#include <immintrin.h>
#endif

namespace engine {

namespace {

constexpr std::array<std::uint8_t, 8> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
// zlib's own header for a 32 KiB window, no preset dictionary; the level
// field is only a hint, left at "fastest".
constexpr std::array<std::uint8_t, 2> zlib_header = {0x78, 0x01};
// zlib takes at most this many bytes per call.
constexpr std::size_t zlib_step = 1u << 30;

// Most significant byte first, as PNG stores its numbers and zlib its closing checksum: 13 becomes
// 0, 0, 0, 13.
void put_u32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}

// The largest prime below 65536. Both Adler sums are taken modulo it, so each fits one 16-bit half
// of the checksum.
constexpr std::uint32_t adler_base = 65521;

std::uint32_t adler_scalar(std::uint32_t adler, const std::uint8_t* p, std::size_t n) {
  return static_cast<std::uint32_t>(adler32_z(adler, p, n));
}

#if QUORVEN_HAS_AVX2_PATH
// Adds the eight 32-bit lanes by folding eight to four, to two, to one. The total itself must fit
// 32 bits; it is returned in 64 so that the caller can multiply it without wrapping.
QUORVEN_AVX2_INLINE std::uint64_t sum_lanes(__m256i v) {
  const __m128i x = _mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
  const __m128i y = _mm_add_epi32(x, _mm_shuffle_epi32(x, 0x4e));
  return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_add_epi32(y, _mm_shuffle_epi32(y, 0xb1))));
}

// 32 bytes a step. Over the m steps of a stretch, with S_t the byte sum of
// step t, the second sum gains 32 * sum_t (m - 1 - t) S_t from the steps
// before each one (the running first sums, added up) and sum (32 - i) b_i
// within each step. A stretch of 16 KiB keeps every sum within 32 bits.
QUORVEN_AVX2 std::uint32_t adler_avx2(std::uint32_t adler, const std::uint8_t* p, std::size_t n) {
  std::uint64_t s1 = adler & 0xffff, s2 = adler >> 16;
  // The first byte of a step weighs most because it is part of the running sum for all 32 bytes. A
  // pair of products reaches at most 255 * (32 + 31) = 16065, so the signed 16-bit sums of maddubs
  // never saturate.
  const __m256i weights = _mm256_setr_epi8(32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14,
                                           13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
  const __m256i ones = _mm256_set1_epi16(1);

  while (n >= 32) {
    // With 512 steps of 32 * 255 = 8160 at most, the largest total, that of before, stays near
    // 1.07 billion.
    const std::size_t steps = std::min<std::size_t>(n / 32, 512);
    __m256i sums = _mm256_setzero_si256(), before = _mm256_setzero_si256(), weighted = _mm256_setzero_si256();
    for (std::size_t t = 0; t < steps; ++t, p += 32) {
      const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
      // Must come before sums takes in this step, so that a step's bytes count once for each later
      // step: of three steps, the first counts twice, the second once, the third not at all.
      before = _mm256_add_epi32(before, sums);
      sums = _mm256_add_epi32(sums, _mm256_sad_epu8(bytes, _mm256_setzero_si256()));
      weighted = _mm256_add_epi32(weighted, _mm256_madd_epi16(_mm256_maddubs_epi16(bytes, weights), ones));
    }
    // Uses s1 as it was before this stretch, which each of the 32 * steps bytes adds to s2 once;
    // updating s1 first would count the new bytes again.
    s2 = (s2 + 32 * steps * s1 + 32 * sum_lanes(before) + sum_lanes(weighted)) % adler_base;
    s1 = (s1 + sum_lanes(sums)) % adler_base;
    n -= steps * 32;
  }
  // The fewer than 32 bytes left over, or the whole of a short input, go through zlib.
  return adler_scalar(static_cast<std::uint32_t>(s2 << 16 | s1), p, n);
}
#endif

}  // namespace

std::uint32_t adler32_of(std::span<const std::uint8_t> bytes, std::uint32_t adler) {
#if QUORVEN_HAS_AVX2_PATH
  if (isa_available(Isa::Avx2)) return adler_avx2(adler, bytes.data(), bytes.size());
#endif
  return adler_scalar(adler, bytes.data(), bytes.size());
}

namespace {

// Continues from crc in steps that fit zlib's 32-bit length. An empty span skips the loop and
// leaves crc as it was; passing zlib a null pointer would restart the checksum instead.
std::uint32_t crc_of(std::span<const std::uint8_t> bytes, uLong crc) {
  for (std::size_t at = 0; at < bytes.size(); at += zlib_step) {
    crc = crc32(crc, bytes.data() + at, static_cast<uInt>(std::min(zlib_step, bytes.size() - at)));
  }
  return static_cast<std::uint32_t>(crc);
}

// One raw deflate stream per thread and level, reset for each band.
struct Deflater {
  z_stream z{};
  // Stays -1 until a stream has been set up; from 0 up, z owns zlib memory that deflateEnd must
  // release.
  int level = -1;

  Deflater() = default;
  // zlib's internal state points back at its z_stream, and two copies would both end the same
  // state.
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;
  ~Deflater() {
    if (level >= 0) deflateEnd(&z);
  }

  z_stream& ready(int wanted) {
    if (level == wanted) {
      // Keeps the allocated memory but forgets the previous band, so no match reaches back into
      // unrelated data.
      deflateReset(&z);
      return z;
    }
    if (level >= 0) deflateEnd(&z);
    z = z_stream{};
    // A raw stream (negative window bits): the zlib header and checksum are
    // written once for the whole image.
    if (deflateInit2(&z, wanted, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
      fail("zlib refused compression level " + std::to_string(wanted));
    }
    level = wanted;
    return z;
  }
};

}  // namespace

std::uint32_t png_pixel_bytes(PngColor color) { return color == PngColor::Rgba ? 4 : 3; }

// In 64 bits, since a wide row outgrows 32. An Rgb row of 1000 pixels takes 1 + 3000 = 3001 bytes.
std::uint64_t png_row_bytes(const PngHeader& header) {
  return 1 + std::uint64_t{header.width} * png_pixel_bytes(header.color);
}

std::optional<Diagnostic> png_size_problem(const PngHeader& header) {
  if (header.width == 0 || header.height == 0) return Diagnostic{"a PNG image has at least one pixel"};
  if (header.width > png_max_side || header.height > png_max_side) {
    return Diagnostic{"a PNG image has at most " + std::to_string(png_max_side) + " pixels a side, not " +
                      std::to_string(header.width) + " x " + std::to_string(header.height)};
  }
  return std::nullopt;
}

// Pumps the scanlines through deflate until all input is taken and all output handed over. in_at
// and out_at count what is done in each buffer, as one call may stop short on either side.
PngBand compress_png_band(std::span<const std::uint8_t> scanlines, bool last, int level) {
  thread_local Deflater deflater;
  z_stream& z = deflater.ready(level);
  PngBand band;
  band.raw_bytes = scanlines.size();
  band.last = last;
  band.adler = adler32_of(scanlines);
  // Repeated pictures shrink far below this first guess; the buffer grows
  // when they do not, and is kept for the thread's next band.
  thread_local std::vector<std::uint8_t> out;
  // For 3,200,000 raw bytes the first guess is 100,000 + 4096 = 104,096.
  if (out.size() < scanlines.size() / 32 + 4096) out.resize(scanlines.size() / 32 + 4096);
  std::size_t in_at = 0, out_at = 0;
  for (;;) {
    const std::size_t in_step = std::min(zlib_step, scanlines.size() - in_at);
    const bool all_in = in_at + in_step == scanlines.size();
    z.next_in = const_cast<Bytef*>(scanlines.data() + in_at);
    z.avail_in = static_cast<uInt>(in_step);
    // Grows before next_out is set, because resize may move the buffer. The spare room also keeps
    // zlib from repeating the flush marker, which can happen when a flush gets six bytes or fewer.
    if (out.size() - out_at < 64) out.resize(out.size() * 2);
    const std::size_t out_step = std::min(zlib_step, out.size() - out_at);
    z.next_out = out.data() + out_at;
    z.avail_out = static_cast<uInt>(out_step);
    // A full flush ends the band on a byte boundary with nothing carried
    // over, so the next band's stream can follow it directly.
    const int flush = !all_in ? Z_NO_FLUSH : last ? Z_FINISH : Z_FULL_FLUSH;
    const int status = deflate(&z, flush);
    // Z_BUF_ERROR only means that this call could make no progress; the next turn offers more
    // room.
    if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
      fail("zlib deflate failed with status " + std::to_string(status));
    }
    in_at += in_step - z.avail_in;
    out_at += out_step - z.avail_out;
    // Taking all input is not enough, as zlib may still hold output. The last band is done at
    // Z_STREAM_END; another band is done once a flush leaves output space unused.
    if (all_in && z.avail_in == 0 && (last ? status == Z_STREAM_END : z.avail_out != 0)) break;
  }
  band.deflated.assign(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(out_at));
  return band;
}

// Closes a file given up before finish(), leaving on disk what was written so far.
PngFile::~PngFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<Diagnostic> PngFile::open(const std::filesystem::path& path, const PngHeader& header) {
  if (fd_ >= 0) fail("a PNG file opened twice");
  // Checked before the file is touched, so a refused size does not truncate an existing one.
  if (auto problem = png_size_problem(header)) return problem;
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) return Diagnostic{std::strerror(errno)};
  header_ = header;
  // Cannot overflow: with both sides at most 0x7fffffff, even Rgba rows keep the product below
  // 2^64.
  raw_expected_ = png_row_bytes(header) * header.height;
  if (auto failed = write_all(signature)) return failed;
  std::array<std::uint8_t, 13> ihdr{};
  put_u32(ihdr.data(), header.width);
  put_u32(ihdr.data() + 4, header.height);
  ihdr[8] = 8;  // bits per channel
  ihdr[9] = static_cast<std::uint8_t>(header.color);
  // Compression, filter method and interlace: the only defined ones, none.
  return write_chunk("IHDR", ihdr);
}

std::optional<Diagnostic> PngFile::append(const PngBand& band) {
  if (fd_ < 0 || ended_) fail("a PNG band appended to a file that is not open or already ended");
  // Compares with what remains instead of adding, which could wrap; raw_written_ never exceeds
  // raw_expected_.
  if (band.raw_bytes > raw_expected_ - raw_written_) {
    fail("PNG bands of " + std::to_string(raw_written_ + band.raw_bytes) + " bytes for an image of " +
         std::to_string(raw_expected_));
  }
  // Readers join the IDAT payloads into one zlib stream, so its header goes out while no raw bytes
  // are counted yet, and later bands follow without it.
  if (raw_written_ == 0) {
    if (auto failed = write_chunk("IDAT", zlib_header, band.deflated)) return failed;
  } else if (!band.deflated.empty()) {
    if (auto failed = write_chunk("IDAT", band.deflated)) return failed;
  }
  // Combining needs the band's raw length, and the order matters. adler_ starts at 1, the checksum
  // of no bytes, so the first band's value passes through unchanged.
  adler_ = static_cast<std::uint32_t>(adler32_combine64(adler_, band.adler, static_cast<z_off64_t>(band.raw_bytes)));
  raw_written_ += band.raw_bytes;
  ended_ = band.last;
  return std::nullopt;
}

std::optional<Diagnostic> PngFile::finish() {
  if (!ended_ || raw_written_ != raw_expected_) {
    fail("a PNG file finished after " + std::to_string(raw_written_) + " of " + std::to_string(raw_expected_) +
         " bytes, " + (ended_ ? "ended" : "not ended"));
  }
  // The zlib stream closes with the checksum of all raw bytes, known only after the last band, so
  // it gets an IDAT of its own.
  std::array<std::uint8_t, 4> checksum{};
  put_u32(checksum.data(), adler_);
  if (auto failed = write_chunk("IDAT", checksum)) return failed;
  if (auto failed = write_chunk("IEND", {})) return failed;
  const int fd = fd_;
  // Cleared before closing, so the destructor cannot close the same number again after it has been
  // given to another file.
  fd_ = -1;
  // A full disk may only show when the data reaches it.
  if (::fsync(fd) != 0 && errno != EINVAL) {
    // Saved because close may overwrite errno. EINVAL is let through above: fsync gives it for
    // targets that cannot be synced, such as a pipe.
    const int error = errno;
    ::close(fd);
    return Diagnostic{std::strerror(error)};
  }
  if (::close(fd) != 0) return Diagnostic{std::strerror(errno)};
  return std::nullopt;
}

// The length counts data and more only, while the CRC covers the type as well. For IHDR that is
// length 13, a CRC over 17 bytes and 25 bytes written. Taking two spans puts the zlib header and a
// band in one chunk without copying them together.
std::optional<Diagnostic> PngFile::write_chunk(const char type[4], std::span<const std::uint8_t> data,
                                               std::span<const std::uint8_t> more) {
  const std::uint64_t length = data.size() + more.size();
  if (length > 0x7fffffff) fail("a PNG chunk of " + std::to_string(length) + " bytes");
  std::array<std::uint8_t, 8> head{};
  put_u32(head.data(), static_cast<std::uint32_t>(length));
  std::memcpy(head.data() + 4, type, 4);
  std::uint32_t crc = crc_of(std::span(head).subspan(4), crc32(0, nullptr, 0));
  crc = crc_of(data, crc);
  crc = crc_of(more, crc);
  std::array<std::uint8_t, 4> tail{};
  put_u32(tail.data(), crc);
  for (const auto part : {std::span<const std::uint8_t>(head), data, more, std::span<const std::uint8_t>(tail)}) {
    if (auto failed = write_all(part)) return failed;
  }
  return std::nullopt;
}

// write may accept only part of the bytes, so the rest is offered again. A signal just repeats the
// call; a result of 0 counts as failure, or the loop could spin forever.
std::optional<Diagnostic> PngFile::write_all(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), std::min<std::size_t>(bytes.size(), zlib_step));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      return Diagnostic{n < 0 ? std::strerror(errno) : "nothing could be written"};
    }
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return std::nullopt;
}

std::vector<std::uint8_t> encode_png(const PngHeader& header, std::span<const std::uint8_t> scanlines, int level) {
  if (png_size_problem(header) || scanlines.size() != png_row_bytes(header) * header.height) {
    fail("encode_png: " + std::to_string(scanlines.size()) + " scanline bytes for a " + std::to_string(header.width) +
         " x " + std::to_string(header.height) + " image");
  }
  // The whole image is one last band, so its checksum is already the stream's and needs no
  // combining.
  const PngBand band = compress_png_band(scanlines, true, level);
  std::vector<std::uint8_t> out(signature.begin(), signature.end());
  const auto chunk = [&out](const char* type, std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    // An offset, not a pointer, because the growth below may move the buffer.
    const std::size_t at = out.size();
    out.resize(at + 8);
    put_u32(out.data() + at, static_cast<std::uint32_t>(a.size() + b.size()));
    std::memcpy(out.data() + at + 4, type, 4);
    out.insert(out.end(), a.begin(), a.end());
    out.insert(out.end(), b.begin(), b.end());
    // Taken from the chunk type on, before room for the CRC itself is added.
    const std::uint32_t crc = crc_of(std::span(out).subspan(at + 4), crc32(0, nullptr, 0));
    out.resize(out.size() + 4);
    put_u32(out.data() + out.size() - 4, crc);
  };
  std::array<std::uint8_t, 13> ihdr{};
  put_u32(ihdr.data(), header.width);
  put_u32(ihdr.data() + 4, header.height);
  ihdr[8] = 8;
  ihdr[9] = static_cast<std::uint8_t>(header.color);
  chunk("IHDR", ihdr, {});
  std::array<std::uint8_t, 4> checksum{};
  put_u32(checksum.data(), band.adler);
  chunk("IDAT", zlib_header, band.deflated);
  chunk("IDAT", checksum, {});
  chunk("IEND", {}, {});
  return out;
}

}  // namespace engine
