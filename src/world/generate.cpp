#include "world/generate.h"

#include <algorithm>
#include <array>
#include <bit>
#include <memory>
#include <vector>

#include "world/cave.h"
#include "world/noise.h"
#include "world/poi.h"
#include "world/rock.h"
#include "world/rock_simd.h"
#include "world/rock_simd512.h"

namespace {

constexpr std::uint32_t side = chunk_cave_tiles;
constexpr std::uint16_t full_row = 0xffff;

// The dressing of an exposed solid tile by the 3 x 3 window of solid flags
// around it: bits 0-2 the row below, 3-5 its own row, 6-8 the row above, each
// from column x - 1 to x + 1. The centre bit plays no part.
constexpr std::array<Mineral, 512> make_window_table() {
  std::array<Mineral, 512> table{};
  for (std::uint32_t w = 0; w < 512; ++w) {
    const auto bit = [w](std::uint32_t b) { return (w >> b) & 1u; };
    const std::uint32_t mask =
        bit(6) << 7 | bit(7) << 6 | bit(8) << 5 | bit(3) << 4 | bit(5) << 3 | bit(0) << 2 | bit(1) << 1 | bit(2);
    table[w] = edge_table[mask];
  }
  return table;
}
constexpr std::array<Mineral, 512> window_table = make_window_table();

// What both refinement passes make of the inner rows 2 to 17 of the 20 x 20
// cave (entry j for row j + 2), as flag words over its columns.
struct RowFlags {
  std::uint32_t covered[chunk_tiles];      // solid tiles the exposure pass turns to full grass
  std::uint32_t exposed[chunk_tiles];      // solid tiles the edge dressing replaces
  std::uint32_t final_solid[chunk_tiles];  // tiles solid after both passes, bit i for inner column i
};

constexpr std::uint32_t inner_columns = ((1u << chunk_tiles) - 1) << chunk_margin;

// Tiles solid with all eight neighbours solid: the tiles dress_edges leaves
// solid (rows and columns 1 to 18). Each such row's three horizontal
// neighbours, summed bit-sliced (ones and twos), are shared by the rows above
// and below it. The count of enclosed neighbours of a tile is then
// (a + b + c) + 2 (t1 + t2 + t3) with a, b, c the ones of the rows below and
// above and of left plus right; a + b + c is at most one plus a fourth two,
// t4, so four or more neighbours means at least two of the four twos.
void row_flags_scalar(const std::uint32_t* solid, RowFlags& flags) {
  std::uint32_t enclosed[side] = {};
  for (std::uint32_t j = 1; j + 1 < side; ++j) {
    const std::uint32_t r = solid[j - 1] & solid[j] & solid[j + 1];
    enclosed[j] = r & (r << 1) & (r >> 1);
  }
  std::uint32_t ones[side] = {}, twos[side] = {};
  for (std::uint32_t j = 1; j + 1 < side; ++j) {
    const std::uint32_t l = enclosed[j] << 1, c = enclosed[j], r = enclosed[j] >> 1;
    ones[j] = l ^ c ^ r;
    twos[j] = (l & c) | (r & (l ^ c));
  }
  for (std::uint32_t j = chunk_margin; j < chunk_margin + chunk_tiles; ++j) {
    const std::uint32_t mid = enclosed[j], left = mid << 1, right = mid >> 1;
    const std::uint32_t a = ones[j - 1], b = ones[j + 1], c = left ^ right;
    const std::uint32_t t1 = twos[j - 1], t2 = twos[j + 1], t3 = left & right, t4 = (a & b) | (c & (a ^ b));
    const std::uint32_t four = (t1 & t2) | (t3 & t4) | ((t1 | t2) & (t3 | t4));
    flags.covered[j - chunk_margin] = mid & ~four & inner_columns;
    flags.exposed[j - chunk_margin] = solid[j] & ~mid & inner_columns;
    flags.final_solid[j - chunk_margin] = (mid & four) >> chunk_margin;
  }
}

#if QUORVEN_HAS_AVX2_PATH
// The same, eight rows to a vector: each block of eight rows reads the rows
// one and two below and above it straight from solid.
namespace avx2 {
struct Sums {
  __m256i mid, ones, twos;
};
QUORVEN_AVX2_INLINE __m256i eight_rows(const std::uint32_t* first) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(first));
}
// Enclosed tiles and their sums for the eight rows from solid + j.
QUORVEN_AVX2_INLINE Sums enclosed_rows(const std::uint32_t* solid, std::uint32_t j) {
  const __m256i r =
      _mm256_and_si256(_mm256_and_si256(eight_rows(solid + j - 1), eight_rows(solid + j)), eight_rows(solid + j + 1));
  const __m256i mid = _mm256_and_si256(_mm256_and_si256(r, _mm256_slli_epi32(r, 1)), _mm256_srli_epi32(r, 1));
  const __m256i l = _mm256_slli_epi32(mid, 1), c = mid, rr = _mm256_srli_epi32(mid, 1);
  return {mid, _mm256_xor_si256(_mm256_xor_si256(l, c), rr),
          _mm256_or_si256(_mm256_and_si256(l, c), _mm256_and_si256(rr, _mm256_xor_si256(l, c)))};
}

QUORVEN_AVX2 void row_flags(const std::uint32_t* solid, RowFlags& flags) {
  const __m256i inner = _mm256_set1_epi32(static_cast<int>(inner_columns));
  for (std::uint32_t j = chunk_margin; j < chunk_margin + chunk_tiles; j += 8) {
    const Sums below = enclosed_rows(solid, j - 1), at = enclosed_rows(solid, j), above = enclosed_rows(solid, j + 1);
    const __m256i left = _mm256_slli_epi32(at.mid, 1), right = _mm256_srli_epi32(at.mid, 1);
    const __m256i a = below.ones, b = above.ones, c = _mm256_xor_si256(left, right);
    const __m256i t1 = below.twos, t2 = above.twos, t3 = _mm256_and_si256(left, right);
    const __m256i t4 = _mm256_or_si256(_mm256_and_si256(a, b), _mm256_and_si256(c, _mm256_xor_si256(a, b)));
    const __m256i four = _mm256_or_si256(_mm256_or_si256(_mm256_and_si256(t1, t2), _mm256_and_si256(t3, t4)),
                                         _mm256_and_si256(_mm256_or_si256(t1, t2), _mm256_or_si256(t3, t4)));
    const __m256i rows = eight_rows(solid + j);
    const std::uint32_t k = j - chunk_margin;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(flags.covered + k),
                        _mm256_and_si256(_mm256_andnot_si256(four, at.mid), inner));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(flags.exposed + k),
                        _mm256_and_si256(_mm256_andnot_si256(at.mid, rows), inner));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(flags.final_solid + k),
                        _mm256_srli_epi32(_mm256_and_si256(at.mid, four), chunk_margin));
  }
}
}  // namespace avx2
#endif

// Both refinement passes from the solid flags of the 20 x 20 cave (bit i of
// solid[j] for tile (i, j)): out holds the raw kinds of the inner 16 x 16
// tiles and is patched into the final ones.
ChunkKind refine(const std::uint32_t* solid, Mineral* out, Isa isa) {
  RowFlags flags;
#if QUORVEN_HAS_AVX2_PATH
  if (isa != Isa::Scalar) {
    avx2::row_flags(solid, flags);
  } else {
    row_flags_scalar(solid, flags);
  }
#else
  row_flags_scalar(solid, flags);
#endif
  std::uint16_t final_solid[chunk_tiles];
  for (std::uint32_t k = 0; k < chunk_tiles; ++k) {
    const std::uint32_t j = k + chunk_margin;
    Mineral* row = out + k * chunk_tiles;
    for (std::uint32_t bits = flags.covered[k]; bits != 0; bits &= bits - 1) {
      row[std::countr_zero(bits) - chunk_margin] = minerals::gfull;
    }
    for (std::uint32_t bits = flags.exposed[k]; bits != 0; bits &= bits - 1) {
      const auto i = static_cast<std::uint32_t>(std::countr_zero(bits));
      const std::uint32_t window =
          ((solid[j - 1] >> (i - 1)) & 7u) | ((solid[j] >> (i - 1)) & 7u) << 3 | ((solid[j + 1] >> (i - 1)) & 7u) << 6;
      row[i - chunk_margin] = window_table[window];
    }
    final_solid[k] = static_cast<std::uint16_t>(flags.final_solid[k]);
  }
  return kind_from_solid_rows(final_solid);
}

// Classifies the 20 x 20 noise values from first (rows stride floats apart):
// the kinds of the inner 16 x 16 go to inner, the solid flags of every row to
// solid.
void classify_cave_scalar(const float* first, std::size_t stride, Mineral* inner, std::uint32_t* solid) {
  Mineral row[side];
  for (std::uint32_t j = 0; j < side; ++j) {
    solid[j] = classify_span(first + j * stride, side, row, Isa::Scalar);
    if (j >= chunk_margin && j < chunk_margin + chunk_tiles) {
      std::copy_n(row + chunk_margin, chunk_tiles, inner + (j - chunk_margin) * chunk_tiles);
    }
  }
}

#if QUORVEN_HAS_AVX2_PATH
// Lane masks of simd::load_pairs (lane order a c e g b d f h) for eight
// consecutive tiles, back in tile order.
constexpr std::array<std::uint8_t, 256> make_consecutive_order() {
  std::array<std::uint8_t, 256> table{};
  constexpr int tile_of_lane[8] = {0, 2, 4, 6, 1, 3, 5, 7};
  for (int m = 0; m < 256; ++m) {
    for (int lane = 0; lane < 8; ++lane) {
      if ((m >> lane) & 1) table[m] |= static_cast<std::uint8_t>(1 << tile_of_lane[lane]);
    }
  }
  return table;
}
constexpr std::array<std::uint8_t, 256> consecutive_order = make_consecutive_order();

// The side columns' open flags of two rows from the lane mask of one vector
// over (j, 0) (j, 18) (j + 1, 0) (j + 1, 18): row j in the low half, row
// j + 1 in the high.
constexpr std::array<std::uint64_t, 256> make_side_columns_open() {
  std::array<std::uint64_t, 256> table{};
  constexpr std::uint32_t right = side - 2;
  for (std::uint32_t m = 0; m < 256; ++m) {
    const std::uint32_t tiles = consecutive_order[m];  // (j, 0) (j, 1) (j, 18) (j, 19), then row j + 1
    const std::uint64_t low = (tiles & 3u) | ((tiles >> 2) & 3u) << right;
    const std::uint64_t high = ((tiles >> 4) & 3u) | ((tiles >> 6) & 3u) << right;
    table[m] = low | high << 32;
  }
  return table;
}
constexpr std::array<std::uint64_t, 256> side_columns_open = make_side_columns_open();

namespace avx2 {
// The kinds of the sixteen values at p to kinds; returns their open flags.
QUORVEN_AVX2_INLINE std::uint32_t classify_inner_row(const float* p, Mineral* kinds) {
  const simd::Components left = simd::load_pairs(p, p + 8, p + 16, p + 24);
  const simd::Components right = simd::load_pairs(p + 32, p + 40, p + 48, p + 56);
  const simd::Classified a = simd::classify(left.g0, left.g1, left.g2);
  const simd::Classified b = simd::classify(right.g0, right.g1, right.g2);
  if ((a.needs_scalar | b.needs_scalar) != 0) [[unlikely]]
    return ~classify_span(p, chunk_tiles, kinds, Isa::Scalar) & 0xffffu;
  const __m128i bytes = _mm_unpacklo_epi64(simd::kinds_in_order(a.kinds), simd::kinds_in_order(b.kinds));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(kinds), bytes);
  return static_cast<std::uint32_t>(
      _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(minerals::empty)))));
}
// The kinds of the inner 16 x 16 go to inner and the solid flags of every row
// of the 20 x 20 cave to solid; first points at the value of the cave's first
// tile, rows stride floats apart.
QUORVEN_AVX2 void classify_cave(const float* first, std::size_t stride, Mineral* inner, std::uint32_t* solid) {
  std::uint32_t open[side] = {};
  // The inner 16 x 16: kinds and solid flags, a row at a time.
  for (std::uint32_t j = chunk_margin; j < chunk_margin + chunk_tiles; ++j) {
    open[j] = classify_inner_row(first + j * stride + 4 * chunk_margin, inner + (j - chunk_margin) * chunk_tiles)
              << chunk_margin;
  }
  // The margin, where only the solid flags count: the bottom and top two
  // rows, columns 0-7 and 8-15 ...
  for (const std::uint32_t j : {0u, 1u, side - 2, side - 1}) {
    for (const std::uint32_t col : {0u, 8u}) {
      const float* p = first + j * stride + 4 * col;
      const simd::Components g = simd::load_pairs(p, p + 8, p + 16, p + 24);
      open[j] |= std::uint32_t{consecutive_order[simd::open_lanes(g.g0, g.g1, g.g2)]} << col;
    }
  }
  // ... their columns 16-19, two rows to a vector ...
  for (const std::uint32_t j : {0u, side - 2}) {
    const float* p = first + j * stride + 4 * chunk_tiles;
    const simd::Components g = simd::load_pairs(p, p + 8, p + stride, p + stride + 8);
    const std::uint32_t m = consecutive_order[simd::open_lanes(g.g0, g.g1, g.g2)];
    open[j] |= (m & 0xfu) << chunk_tiles;
    open[j + 1] |= (m >> 4) << chunk_tiles;
  }
  // ... and the two columns on either side of the inner rows, two rows at a
  // time: pairs (j, 0) (j, 18) (j + 1, 0) (j + 1, 18).
  constexpr std::uint32_t right = side - 2;
  for (std::uint32_t j = chunk_margin; j < chunk_margin + chunk_tiles; j += 2) {
    const float* p = first + j * stride;
    const simd::Components g = simd::load_pairs(p, p + 4 * right, p + stride, p + stride + 4 * right);
    const std::uint64_t both = side_columns_open[static_cast<std::uint32_t>(simd::open_lanes(g.g0, g.g1, g.g2))];
    open[j] |= static_cast<std::uint32_t>(both);
    open[j + 1] |= static_cast<std::uint32_t>(both >> 32);
  }
  for (std::uint32_t j = 0; j < side; ++j) solid[j] = ~open[j] & ((1u << side) - 1);
}
}  // namespace avx2

// As in rock_simd512.h: GCC 12 warns of the undefined lanes its 512-bit
// intrinsics leave.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
namespace avx512 {
// A whole row of the chunk in one vector.
QUORVEN_AVX512_INLINE std::uint32_t classify_inner_row(const float* p, Mineral* kinds) {
  const simd512::Components g = simd512::load16(p);
  const simd512::Classified c = simd512::classify(g.g0, g.g1, g.g2);
  if (c.needs_scalar != 0) [[unlikely]]
    return ~classify_span(p, chunk_tiles, kinds, Isa::Scalar) & 0xffffu;
  _mm_storeu_si128(reinterpret_cast<__m128i*>(kinds), _mm512_cvtepi32_epi8(c.kinds));
  return _mm512_cmpeq_epi32_mask(c.kinds, _mm512_set1_epi32(minerals::empty));
}

// As the narrower classify_cave, sixteen values to a vector.
QUORVEN_AVX512 void classify_cave(const float* first, std::size_t stride, Mineral* inner, std::uint32_t* solid) {
  std::uint32_t open[side] = {};
  for (std::uint32_t j = chunk_margin; j < chunk_margin + chunk_tiles; ++j) {
    open[j] = classify_inner_row(first + j * stride + 4 * chunk_margin, inner + (j - chunk_margin) * chunk_tiles)
              << chunk_margin;
  }
  // The margin, where only the solid flags count: the first sixteen values of
  // the bottom and top two rows ...
  constexpr std::uint32_t edge_rows[4] = {0, 1, side - 2, side - 1};
  for (const std::uint32_t j : edge_rows) {
    const simd512::Components g = simd512::load16(first + j * stride);
    open[j] |= simd512::open_lanes(g.g0, g.g1, g.g2);
  }
  // ... their last four, the four rows in one vector ...
  constexpr std::uint32_t tail = chunk_tiles;
  const float* p = first + 4 * tail;
  const simd512::Components edges =
      simd512::components(_mm512_loadu_ps(p + edge_rows[0] * stride), _mm512_loadu_ps(p + edge_rows[1] * stride),
                          _mm512_loadu_ps(p + edge_rows[2] * stride), _mm512_loadu_ps(p + edge_rows[3] * stride));
  const std::uint32_t edge_open = simd512::open_lanes(edges.g0, edges.g1, edges.g2);
  for (std::uint32_t r = 0; r < 4; ++r) open[edge_rows[r]] |= ((edge_open >> (4 * r)) & 0xfu) << tail;
  // ... and the two columns on either side of the inner rows, four rows at a
  // time: (j, 0) (j, 1) (j, 18) (j, 19) for each row j.
  constexpr std::uint32_t right = side - 2;
  for (std::uint32_t j = chunk_margin; j < chunk_margin + chunk_tiles; j += 4) {
    const float* q = first + j * stride;
    const simd512::Components g = simd512::components(simd512::two_and_two(q, q + 4 * right),
                                                      simd512::two_and_two(q + stride, q + stride + 4 * right),
                                                      simd512::two_and_two(q + 2 * stride, q + 2 * stride + 4 * right),
                                                      simd512::two_and_two(q + 3 * stride, q + 3 * stride + 4 * right));
    const std::uint32_t m = simd512::open_lanes(g.g0, g.g1, g.g2);
    for (std::uint32_t r = 0; r < 4; ++r) {
      const std::uint32_t bits = (m >> (4 * r)) & 0xfu;
      open[j + r] |= (bits & 3u) | (bits >> 2) << right;
    }
  }
  for (std::uint32_t j = 0; j < side; ++j) solid[j] = ~open[j] & ((1u << side) - 1);
}
}  // namespace avx512
#pragma GCC diagnostic pop
#endif

}  // namespace

ChunkKind generate_cave_tiles(std::uint32_t origin_x, std::uint32_t origin_y, ChunkTiles out, Isa isa) {
  thread_local NoiseScratch scratch;
  const auto amplitudes = cave_amplitudes(origin_x);
  const NoiseField field = build_noise(amplitudes, origin_x, origin_y, side, side, scratch, isa);
  // The request lies whole inside the field, its rows field.w values apart.
  const float* first = field.values + 4 * field.xy_to_idx(origin_x, origin_y);
  field.check_contains(origin_x + (side - 1), origin_y + (side - 1));
  const std::size_t stride = 4 * std::size_t{field.w};
  std::uint32_t solid_rows[side];
  switch (usable_isa(isa)) {
#if QUORVEN_HAS_AVX2_PATH
    case Isa::Avx2: avx2::classify_cave(first, stride, out.data(), solid_rows); break;
    case Isa::Avx512: avx512::classify_cave(first, stride, out.data(), solid_rows); break;
#endif
    default: classify_cave_scalar(first, stride, out.data(), solid_rows);
  }
  return refine(solid_rows, out.data(), usable_isa(isa));
}

ChunkKind kind_from_solid_rows(std::span<const std::uint16_t, chunk_tiles> rows) {
  if (rows[0] == full_row && (rows[9] | rows[11] | rows[13] | rows[14] | rows[15]) == 0) return ChunkKind::Poi;
  std::uint16_t all = full_row, any = 0;
  for (const std::uint16_t r : rows) {
    all &= r;
    any |= r;
  }
  if (all == full_row) return ChunkKind::Solid;
  if (any == 0) return ChunkKind::Open;
  return ChunkKind::Mixed;
}

ChunkKind classify_chunk(std::span<const Mineral, chunk_tiles * chunk_tiles> tiles) {
  std::uint16_t rows[chunk_tiles] = {};
  for (std::uint32_t j = 0; j < chunk_tiles; ++j) {
    for (std::uint32_t i = 0; i < chunk_tiles; ++i) {
      rows[j] |= static_cast<std::uint16_t>((solid(tiles[i + j * chunk_tiles]) ? 1u : 0u) << i);
    }
  }
  return kind_from_solid_rows(rows);
}

GeneratedChunk generate_chunk(std::uint32_t origin_x, std::uint32_t origin_y, Isa isa) {
  std::vector<Mineral> tiles(chunk_tiles * chunk_tiles);
  const ChunkKind kind = generate_cave_tiles(origin_x, origin_y, ChunkTiles(tiles.data(), tiles.size()), isa);
  ChunkSource cave = std::make_unique<Cave>(origin_x + chunk_margin, origin_y + chunk_margin, chunk_tiles, chunk_tiles,
                                            std::move(tiles));
  if (kind == ChunkKind::Poi) {
    return {kind, std::make_unique<Poi>(origin_x, origin_y, chunk_tiles, chunk_tiles, std::move(cave))};
  }
  return {kind, std::move(cave)};
}
