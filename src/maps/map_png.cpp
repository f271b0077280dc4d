/*
 * Streams a region of the world into a PNG file without holding the image. write_map_png cuts the
 * image into bands, and helper threads claim band numbers from a shared counter, settle and draw
 * the chunks, compress the rows and leave each result in a ring of slots. The calling thread
 * empties the slots in band order, appends them to the file and so lets the helpers claim further
 * bands. One mutex and one condition variable guard that exchange. Complaints travel with the
 * bands and are sorted at the end, because bands run from the top while complaints are listed from
 * the bottom.
 */
#include "maps/map_png.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <tuple>
#include <utility>

#include "base/fail.h"
#include "base/worker_pool.h"
#include "builds/placement.h"
#include "maps/chunk_pictures.h"

namespace {

constexpr auto progress_interval = std::chrono::milliseconds(100);
constexpr std::uint32_t bytes_per_pixel = 3;

// A rectangle of the image: whole rows, or a piece of one row.
struct Band {
  std::uint32_t top, rows, left, columns;
};

// Numbers the bands left to right and top to bottom, the order in which a PNG stores its pixels.
// Width and height must be at least 1, or the divisions for count would be by zero.
struct BandLayout {
  std::uint32_t width, height;
  std::uint32_t rows_per_band;  // when whole rows fit
  std::uint32_t pieces;         // per row otherwise (1 when rows fit)
  std::uint32_t piece_px;
  std::uint64_t count;

  // band_bytes: the size wanted; grown_bytes: how far a band may grow to
  // hold a whole row of chunks.
  BandLayout(std::uint32_t w, std::uint32_t h, std::uint32_t chunk_px, std::uint64_t band_bytes,
             std::uint64_t grown_bytes)
      : width(w), height(h) {
    const std::uint64_t row_bytes = 1 + std::uint64_t{w} * bytes_per_pixel;
    std::uint64_t fit = band_bytes / row_bytes;
    // A band that ends inside a row of chunks draws those chunks again in the
    // next band: a whole row of chunks is worth a larger band.
    if (fit < chunk_px && row_bytes * chunk_px <= grown_bytes) {
      // With 8 MiB wanted, 32 MiB allowed and 256-pixel chunks, an image 32768 wide has rows of
      // 98305 bytes: 85 fit, but 256 take about 24 MiB, so the band grows to 256 rows.
      fit = chunk_px;
    }
    if (fit >= 1) {
      rows_per_band = static_cast<std::uint32_t>(std::min<std::uint64_t>(fit, h));
      // Ends bands on chunk edges: 682 fitting rows become 512 when chunks are 256 high. Without
      // the condition a band shorter than a chunk would be rounded to 0 rows.
      if (rows_per_band >= chunk_px) rows_per_band -= rows_per_band % chunk_px;
      pieces = 1;
      piece_px = w;
      // Rounded up, so a shorter last band takes the remaining rows.
      count = (std::uint64_t{h} + rows_per_band - 1) / rows_per_band;
    } else {
      rows_per_band = 1;
      // At least one pixel, however small band_bytes is. If a piece turns out to span the whole
      // row, pieces becomes 1 and band() still works, since rows_per_band is 1.
      piece_px = static_cast<std::uint32_t>(std::max<std::uint64_t>(1, band_bytes / bytes_per_pixel));
      pieces = static_cast<std::uint32_t>((std::uint64_t{w} + piece_px - 1) / piece_px);
      count = std::uint64_t{h} * pieces;
    }
  }

  // The index must be below count, or the subtractions from height and width would wrap around.
  Band band(std::uint64_t index) const {
    if (pieces == 1) {
      const auto top = static_cast<std::uint32_t>(index * rows_per_band);
      return {top, std::min(rows_per_band, height - top), 0, width};
    }
    // With 3 pieces per row, index 7 is the middle piece of row 2.
    const auto left = static_cast<std::uint32_t>(index % pieces * piece_px);
    return {static_cast<std::uint32_t>(index / pieces), 1, left, std::min(piece_px, width - left)};
  }
};

// The chunk columns of the region that have a folder of user builds, from
// one listing of the builds folder instead of a look-up per column (a wide
// region has millions). When the folder cannot be listed every column is
// looked up, as the viewer would.
class UserBuildColumns {
 public:
  UserBuildColumns(const std::filesystem::path& assets, const MapRegion& region) : region_(region), assets_(assets) {
    // Two steps up from the file of one chunk lies the folder that holds the column folders.
    const std::filesystem::path folder = (assets / user_build_path(WorldTile{0, 0})).parent_path().parent_path();
    std::error_code ec;
    // No folder means no user builds, so columns_ stays empty. Anything else, even a dangling
    // link, goes on to the listing, whose error then turns on the look-up per column.
    if (std::filesystem::symlink_status(folder, ec).type() == std::filesystem::file_type::not_found) return;
    std::filesystem::directory_iterator it(folder, ec);
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
      const std::string name = it->path().filename().string();
      std::uint32_t x = 0;
      // Column folders are named by x as eight lowercase hex digits, so "00000020" is 32. The
      // fixed length also keeps x within 32 bits.
      if (name.size() != 8 || name.find_first_not_of("0123456789abcdef") != std::string::npos) continue;
      for (const char c : name) x = x * 16 + static_cast<std::uint32_t>(c <= '9' ? c - '0' : c - 'a' + 10);
      // The first test keeps the unsigned subtraction from wrapping; the second drops columns that
      // do not start a chunk of this region.
      if (x < region.origin.x || (x - region.origin.x) % chunk_tiles != 0) continue;
      const std::uint32_t i = (x - region.origin.x) / chunk_tiles;
      if (i < region.width) columns_.push_back(i);
    }
    // A listing that broke off may have missed columns, so its result is not relied on.
    if (ec) look_up_each_ = true;
    std::sort(columns_.begin(), columns_.end());
  }

  // Takes a column's offset within the region. Helpers call it at the same time without a lock,
  // which works because nothing changes after construction.
  bool has_files(std::uint32_t i) const {
    if (look_up_each_) return user_build_column_exists(assets_, region_.origin.x + chunk_tiles * i);
    return std::binary_search(columns_.begin(), columns_.end(), i);
  }

 private:
  MapRegion region_;
  std::filesystem::path assets_;
  std::vector<std::uint32_t> columns_;
  bool look_up_each_ = false;
};

struct Complaint {
  std::uint32_t j, i;
  std::string text;
};

struct DoneBand {
  engine::PngBand png;
  std::vector<Complaint> complaints;
};

// Holds references to objects of write_map_png and its caller, so it must not outlive that call.
struct Drawing {
  const MapRegion& region;
  const std::filesystem::path& assets;
  const TilePictures& pictures;
  const UserBuildColumns& columns;
  std::uint32_t chunk_px;
  int level;
};

DoneBand draw_band(const Drawing& d, const Band& band, bool last) {
  // Each helper reuses its buffer from band to band. Old bytes survive the resize, so chunks and
  // filter bytes together have to cover the whole band.
  thread_local std::vector<std::uint8_t> scanlines;
  // A PNG scanline starts with one filter byte, so only a piece that begins at the left edge
  // carries it.
  const std::size_t filter = band.left == 0 ? 1 : 0;
  const std::size_t stride = filter + std::size_t{band.columns} * bytes_per_pixel;
  scanlines.resize(stride * band.rows);
  DoneBand done;
  const std::uint32_t first_row = band.top / d.chunk_px, last_row = (band.top + band.rows - 1) / d.chunk_px;
  const std::uint32_t first_column = band.left / d.chunk_px;
  const std::uint32_t last_column = (band.left + band.columns - 1) / d.chunk_px;
  for (std::uint32_t r = first_row; r <= last_row; ++r) {
    const std::uint32_t j = d.region.height - 1 - r;  // chunk rows count from the bottom
    for (std::uint32_t i = first_column; i <= last_column; ++i) {
      const WorldTile origin{d.region.origin.x + chunk_tiles * i, d.region.origin.y + chunk_tiles * j};
      SettledChunk chunk = settle_chunk(origin, d.assets, d.columns.has_files(i));
      // Signed, since a chunk may begin before the band: for a band starting at row 100, the chunk
      // at row 0 has top -100.
      const std::int64_t left = std::int64_t{i} * d.chunk_px - band.left;
      const std::int64_t top = std::int64_t{r} * d.chunk_px - band.top;
      draw_chunk_rgb(chunk, origin, d.pictures, scanlines.data() + filter, stride, left, top, band.columns, band.rows);
      // Said once, by the band that holds the chunk's top-left pixel.
      const bool holds_corner = top >= 0 && left >= 0;
      if (holds_corner && !chunk.complaint.empty()) done.complaints.push_back({j, i, std::move(chunk.complaint)});
    }
  }
  if (filter) {
    for (std::uint32_t y = 0; y < band.rows; ++y) scanlines[y * stride] = 0;  // no filter: pictures repeat as they are
  }
  done.png = engine::compress_png_band(scanlines, last, d.level);
  return done;
}

}  // namespace

engine::PngHeader map_png_header(const MapRegion& region, std::uint32_t tile_px) {
  return {map_pixel_width(region, tile_px), map_pixel_height(region, tile_px), engine::PngColor::Rgb};
}

MapPngResult write_map_png(const MapRegion& region, const std::filesystem::path& assets, const engine::Image& atlas,
                           const MapPngOptions& options, const std::filesystem::path& path) {
  if (!valid_tile_px(options.tile_px)) fail("map tile size of " + std::to_string(options.tile_px) + " pixels");
  if (const auto problem = region_problem(region, options.tile_px)) fail("map region: " + problem->message);

  MapPngResult result;
  const engine::PngHeader header = map_png_header(region, options.tile_px);
  engine::PngFile file;
  // Nothing has been started yet, so an unopened file can simply be reported.
  if ((result.failure = file.open(path, header))) return result;

  const WorldTile last{region.origin.x + chunk_tiles * (region.width - 1),
                       region.origin.y + chunk_tiles * (region.height - 1)};
  const TilePictures pictures(atlas, options.tile_px, region.origin, last);
  const UserBuildColumns columns(assets, region);
  const std::uint32_t chunk_px = chunk_tiles * options.tile_px;
  const Drawing drawing{region, assets, pictures, columns, chunk_px, options.level};
  // Each helper holds the band it draws, and up to `window` compressed bands
  // wait for the file: the memory stays the same whatever the image.
  const std::size_t threads = options.threads == 0 ? all_cores() : options.threads;
  // With 64 threads each gets 2 MiB of the 128 MiB; beyond 128 threads the floor of 1 MiB applies.
  const std::uint64_t share = std::max<std::uint64_t>(1u << 20, map_bytes_in_flight / threads);
  const std::uint64_t wanted = std::min<std::uint64_t>(options.band_bytes, share);
  const BandLayout layout(header.width, header.height, chunk_px, wanted,
                          std::min<std::uint64_t>(map_band_growth * wanted, share));
  const std::uint64_t band_bytes = std::uint64_t{layout.rows_per_band} * (std::uint64_t{layout.piece_px} * 3 + 1);
  // With 16 threads and bands of 512 rows by 4096 pixels (6291968 bytes), 21 bands fit into 128
  // MiB, which is below the limit of 32.
  const std::uint64_t window =
      std::max<std::uint64_t>(2, std::min<std::uint64_t>(2 * threads, map_bytes_in_flight / band_bytes));
  // Guards slots, next, written and stop. The result and the collected complaints are touched by
  // the calling thread alone.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::optional<DoneBand>> slots(window);
  std::uint64_t next = 0, written = 0;
  bool stop = false;
  const auto helper = [&] {
    std::unique_lock lock(mutex);
    for (;;) {
      changed.wait(lock, [&] { return stop || next == layout.count || next < written + window; });
      if (stop || next == layout.count) return;
      // Claimed under the lock, so no two helpers draw the same band; the drawing itself runs
      // unlocked.
      const std::uint64_t b = next++;
      lock.unlock();
      DoneBand done = draw_band(drawing, layout.band(b), b + 1 == layout.count);
      lock.lock();
      // The slot is empty by now: this band could be claimed only once written had passed band b -
      // window, whose slot was cleared before that.
      slots[b % window] = std::move(done);
      // Helpers and the writer wait on the same variable, so waking just one could wake the wrong
      // one.
      changed.notify_all();
    }
  };
  std::vector<std::jthread> helpers;
  for (std::size_t t = 0; t < threads; ++t) helpers.emplace_back(helper);

  std::vector<Complaint> complaints;
  const std::uint64_t total_chunks = std::uint64_t{region.width} * region.height;
  auto last_report = std::chrono::steady_clock::now();
  for (std::uint64_t b = 0; b < layout.count && !result.failure; ++b) {
    DoneBand done;
    {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return slots[b % window].has_value(); });
      done = std::move(*slots[b % window]);
      // A moved-from optional still has a value; without the reset the writer would later take
      // this slot for a finished band.
      slots[b % window].reset();
    }
    result.failure = file.append(done.png);
    {
      std::lock_guard lock(mutex);
      // Advanced after the append, so the window counts bands being drawn as well as those
      // waiting. Changing stop under the lock keeps a helper from missing it between its test and
      // its wait.
      written = b + 1;
      stop = result.failure.has_value();
    }
    changed.notify_all();
    for (Complaint& c : done.complaints) complaints.push_back(std::move(c));
    const auto now = std::chrono::steady_clock::now();
    if (options.progress && now - last_report >= progress_interval) {
      last_report = now;
      const Band band = layout.band(b);
      const long double share = (static_cast<long double>(band.top) * header.width + band.left + band.columns) /
                                (static_cast<long double>(header.width) * header.height);
      options.progress(static_cast<std::uint64_t>(share * static_cast<long double>(total_chunks)), total_chunks);
    }
  }
  // Destroying the threads joins them. They leave because every band is claimed or because stop is
  // set.
  helpers.clear();
  // Skipped after a failure, so the first cause is the one reported.
  if (!result.failure) result.failure = file.finish();
  if (options.progress && !result.failure) options.progress(total_chunks, total_chunks);

  std::stable_sort(complaints.begin(), complaints.end(),
                   [](const Complaint& a, const Complaint& b) { return std::tie(a.j, a.i) < std::tie(b.j, b.i); });
  for (Complaint& c : complaints) result.complaints.push_back(std::move(c.text));
  return result;
}
