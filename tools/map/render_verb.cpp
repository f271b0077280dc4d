// `render OX OY W H --out FILE.png [--tile-px N] [--assets DIR]`: the W x H
// chunks whose bottom-left chunk starts at world tile (OX, OY), drawn as the
// viewer shows them once build placement has settled, as one PNG image.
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
#include "maps/map_png.h"
#include "maps/map_render.h"
#include "options.h"
#include "progress_bar.h"
#include "verbs.h"

namespace {

// Below both, drawing and writing are done before a progress bar would help.
constexpr std::uint64_t progress_bar_chunks = 1024;
constexpr std::uint64_t progress_bar_pixels = 4096 * 4096;

int bad_argument(const std::string& why, std::ostream& err) {
  err << "quorven-map render: " << why << '\n';
  return usage_error("render", err);
}

// For a well-formed command that cannot be carried out: same status 2 as a usage error, but
// without the usage text.
int refuse(const std::string& why, std::ostream& err) {
  err << "quorven-map render: " << why << '\n';
  return 2;
}

struct RenderArgs {
  MapRegion region;
  std::filesystem::path out;
  std::uint32_t tile_px = 16;
  std::optional<std::string_view> assets;
};

// The arguments, or the exit status of a usage error already reported.
std::variant<RenderArgs, int> parse_args(VerbArgs args, std::ostream& err) {
  const auto read = read_options(args, {"--out", "--tile-px", "--assets"});
  if (const auto* error = std::get_if<Diagnostic>(&read)) return bad_argument(error->message, err);
  const VerbOptions& options = std::get<VerbOptions>(read);
  const auto numbers = read_numbers(options.positional, {"OX", "OY", "W", "H"});
  if (const auto* error = std::get_if<Diagnostic>(&numbers)) return bad_argument(error->message, err);
  const auto& n = std::get<std::vector<std::uint32_t>>(numbers);
  const auto out = options.get("--out");
  const auto tile_px = options.get("--tile-px");

  RenderArgs parsed;
  parsed.region = MapRegion{{n[0], n[1]}, n[2], n[3]};
  if (!out || out->empty()) return bad_argument("--out FILE.png is required", err);
  parsed.out = std::filesystem::path(*out);
  if (tile_px) {
    const auto value = parse_u32(*tile_px);
    if (!value || !valid_tile_px(*value)) {
      return bad_argument("--tile-px must be 16, 8, 4, 2 or 1, not \"" + std::string(*tile_px) + "\"", err);
    }
    parsed.tile_px = *value;
  }
  parsed.assets = options.get("--assets");
  return parsed;
}

// Why the image cannot go to this name, or nothing.
std::optional<Diagnostic> output_problem(const std::filesystem::path& out) {
  std::error_code ec;
  if (std::filesystem::is_directory(out, ec)) return Diagnostic{out.string() + " is a folder"};
  if (!out.has_filename()) return Diagnostic{out.string() + " names no file"};
  // A bare name such as "map.png" has an empty parent path, which would fail the folder test, so
  // the current folder stands in for it.
  const std::filesystem::path folder = out.has_parent_path() ? out.parent_path() : std::filesystem::path(".");
  if (!std::filesystem::is_directory(folder, ec)) {
    return Diagnostic{"no folder " + folder.string() + " to write " + out.string() + " in"};
  }
  return std::nullopt;
}

// While the image is written, an interruption removes its temporary file
// and then ends the process as it would have.
void end_on_signal(int sig) {
  remove_files_in_flight();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

// Holds the interruptions' handlers for as long as it lives.
struct InterruptionsRemoveTheFile {
  static constexpr int signals[] = {SIGINT, SIGTERM, SIGHUP};
  void (*previous[std::size(signals)])(int) = {};

  InterruptionsRemoveTheFile() {
    for (std::size_t k = 0; k < std::size(signals); ++k) previous[k] = std::signal(signals[k], end_on_signal);
  }
  ~InterruptionsRemoveTheFile() {
    for (std::size_t k = 0; k < std::size(signals); ++k) std::signal(signals[k], previous[k]);
  }
  InterruptionsRemoveTheFile(const InterruptionsRemoveTheFile&) = delete;
  InterruptionsRemoveTheFile& operator=(const InterruptionsRemoveTheFile&) = delete;
};

}  // namespace

int verb_render(VerbArgs args, std::ostream& out, std::ostream& err) {
  auto parsed_or_status = parse_args(args, err);
  if (const int* status = std::get_if<int>(&parsed_or_status)) return *status;
  const RenderArgs& a = std::get<RenderArgs>(parsed_or_status);

  if (const auto problem = region_problem(a.region, a.tile_px)) return refuse(problem->message, err);
  if (const auto problem = output_problem(a.out)) return refuse(problem->message, err);

  const auto found = assets_folder(a.assets);
  if (const auto* error = std::get_if<Diagnostic>(&found)) return refuse(error->message, err);
  const std::filesystem::path& assets = std::get<std::filesystem::path>(found);
  auto atlas = load_atlas(assets);
  if (const auto* error = std::get_if<Diagnostic>(&atlas)) return refuse(error->message, err);

  // The image goes under a hidden name beside the output, renamed onto it
  // once complete, so the output name never holds a partial file.
  const InterruptionsRemoveTheFile interruptions;
  AtomicFile file;
  if (const auto failure = file.open(a.out)) {
    err << "quorven-map render: " << describe(*failure) << '\n';
    return 1;
  }

  const std::uint64_t chunks = std::uint64_t{a.region.width} * a.region.height;
  const engine::PngHeader header = map_png_header(a.region, a.tile_px);
  const std::uint64_t pixels = std::uint64_t{header.width} * header.height;
  const ProgressBar bar{err, "rendering", "chunks",
                        is_terminal(err) && (chunks >= progress_bar_chunks || pixels >= progress_bar_pixels)};
  MapPngOptions options;
  options.tile_px = a.tile_px;
  if (bar.shown) options.progress = [&bar](std::uint64_t done, std::uint64_t total) { bar.show(done, total); };
  const MapPngResult written =
      write_map_png(a.region, assets, std::get<engine::Image>(atlas), options, file.temporary_path());
  bar.clear();
  for (const std::string& line : written.complaints) err << line << '\n';
  if (written.failure) {
    err << "quorven-map render: cannot write " << a.out.string() << " (" << describe(*written.failure) << ")\n";
    return 1;
  }
  if (const auto failure = file.commit()) {
    err << "quorven-map render: " << describe(*failure) << '\n';
    return 1;
  }
  out << "wrote " << a.out.string() << ": " << header.width << " x " << header.height << " pixels, " << a.region.width
      << " x " << a.region.height << " chunks\n";
  return finish_output(out, err);
}
