// `tiles OX OY W H --zoom A-B --out DIR [--shard I/N] [--assets DIR]`: the
// pyramid tiles that cover the W x H chunks whose bottom-left chunk starts
// at world tile (OX, OY), zooms A to B, as DIR/{z}/{x}/{y}.png, with the map
// page (DIR/index.html), the browser map library beside it and, from zoom 24
// on, the facts of every chunk for the page's popup (DIR/facts/{x}/{y}.js,
// one per zoom-24 tile). Any static web server, or the file system, then
// shows the map.
//
// --shard I/N writes the I-th of N deterministic shares, so that N machines
// fill one folder together: the tiles of each zoom in row order, the k-th
// going to share k mod N. Every share writes the page and the library, all
// alike. Files are written under a temporary name and renamed, so no file
// is ever half written under its own name.
#include <algorithm>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

#include "args.h"
#include "base/atomic_file.h"
#include "base/worker_pool.h"
#include "maps/build_index.h"
#include "maps/map_render.h"
#include "maps/map_tile.h"
#include "options.h"
#include "progress_bar.h"
#include "verbs.h"
#include "web/chunk_facts.h"
#include "web/leaflet_files.h"
#include "web/page.h"
#include "web/tile_png.h"

namespace {

constexpr std::uint64_t world_side = std::uint64_t{1} << 32;
// More tiles than this in one run is a mistake in the arguments, not a map.
constexpr std::uint64_t max_tiles = 1'000'000'000;
// Tiles handed to the threads at a time, between looks at the signals.
constexpr std::uint64_t batch = 1024;
// Below this a progress bar would only flicker.
constexpr std::uint64_t progress_bar_tiles = 64;

std::atomic<bool> interrupted{false};
void on_interrupt(int) { interrupted = true; }

int bad_argument(const std::string& why, std::ostream& err) {
  err << "quorven-map tiles: " << why << '\n';
  return usage_error("tiles", err);
}

// How many of count items, numbered from 0, fall to share `index` of `shares`.
std::uint64_t share_size(std::uint64_t count, std::uint64_t index, std::uint64_t shares) {
  return count > index ? (count - index + shares - 1) / shares : 0;
}

// Writes bytes to path, making its folder first; see atomic_file.h.
std::optional<std::string> write_atomically(const std::filesystem::path& path, std::string_view bytes) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) return "cannot make the folder " + path.parent_path().string() + ": " + ec.message();
  if (auto failed = write_file_atomically(path, bytes)) return failed->message;
  return std::nullopt;
}

std::filesystem::path tile_path(const std::filesystem::path& out, MapTileAddress a) {
  return out / std::to_string(a.z) / std::to_string(a.x) / (std::to_string(a.y) + ".png");
}

// The facts script of the zoom-24 tile at address, for the chunks of the region in it.
std::string facts_script(MapTileAddress address, const WorldRect& region, const BuildIndex& builds) {
  const MapTileArea area = map_tile_area(address);
  std::vector<std::string> facts(chunk_tiles * chunk_tiles);
  for (std::uint32_t j = 0; j < chunk_tiles; ++j) {
    for (std::uint32_t i = 0; i < chunk_tiles; ++i) {
      const std::uint64_t x = area.left + chunk_tiles * i;
      const std::uint64_t y = area.bottom + chunk_tiles * j;
      const bool inside = x + chunk_tiles > region.left && x < region.left + region.width &&
                          y + chunk_tiles > region.bottom && y < region.bottom + region.height;
      if (!inside) continue;
      const ChunkFacts f = chunk_facts({static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)}, builds);
      facts[i + chunk_tiles * j] = chunk_facts_json(f);
    }
  }
  return chunk_facts_script(address.x, address.y, facts);
}

struct TilesArgs {
  WorldRect region;
  std::uint32_t zoom_from = 0, zoom_to = 0;
  std::filesystem::path out;
  std::uint64_t shard = 0, shards = 1;
  std::filesystem::path assets;
};

std::variant<TilesArgs, int> parse_args(VerbArgs args, std::ostream& err) {
  auto read = read_options(args, {"--zoom", "--out", "--shard", "--assets"});
  if (const auto* error = std::get_if<Diagnostic>(&read)) return bad_argument(error->message, err);
  const VerbOptions& o = std::get<VerbOptions>(read);
  const auto numbers = read_numbers(o.positional, {"OX", "OY", "W", "H"});
  if (const auto* error = std::get_if<Diagnostic>(&numbers)) return bad_argument(error->message, err);
  const auto& n = std::get<std::vector<std::uint32_t>>(numbers);
  TilesArgs a;
  a.region = {n[0], n[1], std::uint64_t{chunk_tiles} * n[2], std::uint64_t{chunk_tiles} * n[3]};
  if (n[2] == 0 || n[3] == 0) return bad_argument("W and H must be at least 1 chunk", err);
  if (a.region.left + a.region.width > world_side || a.region.bottom + a.region.height > world_side) {
    err << "quorven-map tiles: the region leaves the world: it ends at world tile (" << a.region.left + a.region.width
        << ", " << a.region.bottom + a.region.height << "), beyond 4294967296\n";
    return 2;
  }

  const auto zoom = o.get("--zoom");
  if (!zoom) return bad_argument("--zoom A-B is required", err);
  const std::size_t dash = zoom->find('-');
  const auto from = parse_u32(zoom->substr(0, dash));
  const auto to = dash == std::string_view::npos ? from : parse_u32(zoom->substr(dash + 1));
  if (!from || !to || *from > *to || *to > map_tile_max_zoom) {
    return bad_argument("--zoom must be A-B with 0 <= A <= B <= " + std::to_string(map_tile_max_zoom) + ", not \"" +
                            std::string(*zoom) + "\"",
                        err);
  }
  a.zoom_from = *from;
  a.zoom_to = *to;

  const auto out = o.get("--out");
  if (!out || out->empty()) return bad_argument("--out DIR is required", err);
  a.out = std::filesystem::path(*out);
  std::error_code ec;
  if (std::filesystem::exists(a.out, ec) && !std::filesystem::is_directory(a.out, ec)) {
    err << "quorven-map tiles: " << a.out.string() << " is not a folder\n";
    return 2;
  }

  if (const auto shard = o.get("--shard")) {
    const std::size_t slash = shard->find('/');
    const auto i = parse_u32(shard->substr(0, slash));
    const auto count = slash == std::string_view::npos ? std::nullopt : parse_u32(shard->substr(slash + 1));
    if (!i || !count || *count == 0 || *i >= *count) {
      return bad_argument("--shard must be I/N with 0 <= I < N, not \"" + std::string(*shard) + "\"", err);
    }
    a.shard = *i;
    a.shards = *count;
  }

  auto assets = assets_folder(o.get("--assets"));
  if (const auto* error = std::get_if<Diagnostic>(&assets)) {
    err << "quorven-map tiles: " << error->message << '\n';
    return 2;
  }
  a.assets = std::get<std::filesystem::path>(assets);
  return a;
}

}  // namespace

int verb_tiles(VerbArgs args, std::ostream& out, std::ostream& err) {
  auto parsed = parse_args(args, err);
  if (const int* status = std::get_if<int>(&parsed)) return *status;
  const TilesArgs& a = std::get<TilesArgs>(parsed);

  std::vector<MapTileRange> ranges;
  std::uint64_t total = 0;
  for (std::uint32_t z = a.zoom_from; z <= a.zoom_to; ++z) {
    ranges.push_back(map_tiles_covering(a.region, z));
    total += share_size(ranges.back().count(), a.shard, a.shards);
  }
  // The facts of the chunks, one script per zoom-24 tile, once chunks show.
  const bool with_facts = a.zoom_to >= map_tile_exact_zoom;
  const MapTileRange facts_range = map_tiles_covering(a.region, map_tile_exact_zoom);
  if (with_facts) total += share_size(facts_range.count(), a.shard, a.shards);
  if (total > max_tiles) {
    err << "quorven-map tiles: that is " << total << " files, more than " << max_tiles
        << " in one run; take a smaller region or zoom range, or split it with --shard I/N\n";
    return 2;
  }

  auto atlas = load_atlas(a.assets);
  if (const auto* error = std::get_if<Diagnostic>(&atlas)) {
    err << "quorven-map tiles: " << error->message << '\n';
    return 2;
  }
  auto library = read_leaflet(debian_leaflet_folder);
  if (const auto* error = std::get_if<Diagnostic>(&library)) {
    err << "quorven-map tiles: " << error->message << '\n';
    return 2;
  }
  const std::shared_ptr<const BuildIndex> builds = BuildIndex::read(a.assets);
  for (const auto& [key, entry] : builds->entries()) {
    if (!entry.complaint.empty()) err << entry.complaint << '\n';
  }

  std::optional<std::string> failure;
  MapPageSettings page;
  page.tile_url = "{z}/{x}/{y}.png";
  page.min_zoom = a.zoom_from;
  page.max_native_zoom = a.zoom_to;
  page.region = a.region;
  page.facts = with_facts ? ChunkFactsSource::Scripts : ChunkFactsSource::None;
  failure = write_atomically(a.out / "index.html", map_page_html(page));
  for (const LibraryFile& file : std::get<std::vector<LibraryFile>>(library)) {
    if (!failure) failure = write_atomically(a.out / "leaflet" / file.name, file.bytes);
  }
  if (failure) {
    err << "quorven-map tiles: " << *failure << '\n';
    return 1;
  }

  const MapTiler tiler(std::get<engine::Image>(std::move(atlas)));
  WorkerPool pool(all_cores());
  const ProgressBar bar{err, "tiles", "", is_terminal(err) && total >= progress_bar_tiles};
  interrupted = false;
  const auto previous_int = std::signal(SIGINT, on_interrupt);
  const auto previous_term = std::signal(SIGTERM, on_interrupt);

  std::uint64_t written = 0;
  // Each share's items of one kind: item k of the range goes to share k mod N.
  const auto run_range = [&](const MapTileRange& range, bool facts) {
    const std::uint64_t mine = share_size(range.count(), a.shard, a.shards);
    const auto write_item = [&](std::uint64_t m, WorkerPool* tile_pool) -> std::optional<std::string> {
      if (interrupted) return std::nullopt;
      const MapTileAddress address = range.at(a.shard + m * a.shards);
      if (facts) {
        return write_atomically(a.out / "facts" / std::to_string(address.x) / (std::to_string(address.y) + ".js"),
                                facts_script(address, a.region, *builds));
      }
      return write_atomically(tile_path(a.out, address), encode_tile_png(tiler.make(address, *builds, tile_pool)));
    };
    // Few tiles of many chunks each: every tile on all threads in turn.
    if (!facts && range.z < map_tile_exact_zoom && mine < 4 * pool.threads()) {
      for (std::uint64_t m = 0; m < mine && !failure && !interrupted; ++m) {
        failure = write_item(m, &pool);
        bar.show(++written, total);
      }
      return;
    }
    std::vector<std::optional<std::string>> results(batch);
    for (std::uint64_t first = 0; first < mine && !failure && !interrupted; first += batch) {
      const std::size_t count = static_cast<std::size_t>(std::min(batch, mine - first));
      pool.for_each_in_order(
          count, [&](std::size_t i) { results[i] = write_item(first + i, nullptr); },
          [&](std::size_t i) {
            if (!failure && results[i]) failure = results[i];
            if (++written % 16 == 0) bar.show(written, total);
          });
    }
  };
  for (const MapTileRange& range : ranges) run_range(range, false);
  if (with_facts) run_range(facts_range, true);
  bar.clear();
  std::signal(SIGINT, previous_int);
  std::signal(SIGTERM, previous_term);

  if (failure) {
    err << "quorven-map tiles: " << *failure << '\n';
    return 1;
  }
  if (interrupted) {
    err << "quorven-map tiles: interrupted; the files written so far are whole\n";
    return 130;
  }
  out << "wrote " << written << " files for zooms " << a.zoom_from << " to " << a.zoom_to;
  if (a.shards > 1) out << " (share " << a.shard << " of " << a.shards << ")";
  out << " and the map page " << (a.out / "index.html").string() << '\n';
  return finish_output(out, err);
}
