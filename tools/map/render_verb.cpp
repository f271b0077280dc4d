// `render OX OY W H --out FILE.png [--tile-px N] [--assets DIR]`: the W x H
// chunks whose bottom-left chunk starts at world tile (OX, OY), drawn as the
// viewer shows them once build placement has settled, as one PNG image.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

#include "args.h"
#include "engine/assets_folder.h"
#include "maps/map_png.h"
#include "maps/map_render.h"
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
  // Empty means that verb_render looks for the viewer's folder itself.
  std::optional<std::filesystem::path> assets;
};

// The arguments, or the exit status of a usage error already reported.
std::variant<RenderArgs, int> parse_args(VerbArgs args, std::ostream& err) {
  std::vector<std::string_view> positional;
  std::optional<std::string_view> out, tile_px, assets;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view a = args[i];
    if (!a.starts_with("--")) {
      positional.push_back(a);
      continue;
    }
    // Points at the local that receives this option's value, so the three options share the checks
    // for a repeat and for a missing value.
    std::optional<std::string_view>* slot = a == "--out"       ? &out
                                            : a == "--tile-px" ? &tile_px
                                            : a == "--assets"  ? &assets
                                                               : nullptr;
    if (!slot) return bad_argument("unknown option " + std::string(a), err);
    if (*slot) return bad_argument(std::string(a) + " is given twice", err);
    if (i + 1 == args.size()) return bad_argument(std::string(a) + " needs a value", err);
    *slot = args[++i];
  }

  // Counted only after the loop, because options may stand before, between or after the four
  // numbers.
  if (positional.size() != 4) {
    return bad_argument("expected the four numbers OX OY W H, got " + std::to_string(positional.size()) + " words",
                        err);
  }
  std::uint32_t numbers[4];
  constexpr const char* names[4] = {"OX", "OY", "W", "H"};
  for (std::size_t k = 0; k < 4; ++k) {
    const auto value = parse_u32(positional[k]);
    if (!value) {
      return bad_argument(
          std::string(names[k]) + " must be a whole number 0 .. 4294967295, not \"" + std::string(positional[k]) + "\"",
          err);
    }
    numbers[k] = *value;
  }

  RenderArgs parsed;
  // Up to here each number is only known to fit 32 bits; whether they make an acceptable region is
  // decided by region_problem in verb_render.
  parsed.region = MapRegion{{numbers[0], numbers[1]}, numbers[2], numbers[3]};
  if (!out || out->empty()) return bad_argument("--out FILE.png is required", err);
  parsed.out = std::filesystem::path(*out);
  if (tile_px) {
    const auto value = parse_u32(*tile_px);
    if (!value || !valid_tile_px(*value)) {
      return bad_argument("--tile-px must be 16, 8, 4, 2 or 1, not \"" + std::string(*tile_px) + "\"", err);
    }
    parsed.tile_px = *value;
  }
  if (assets) parsed.assets = std::filesystem::path(*assets);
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

// The image is written under a hidden name beside the output and renamed onto
// it once complete, so the output name never holds a partial file. The
// temporary file goes when this does, or when the process is interrupted.
class TempOutput {
 public:
  // Creates the temporary file, or says why the folder takes none.
  std::optional<Diagnostic> create(const std::filesystem::path& out) {
    // An interruption between creating the file and taking over the signals
    // waits until the handlers are in place, so it cannot leave the file.
    sigset_t interruptions, before;
    sigemptyset(&interruptions);
    for (const int sig : signals) sigaddset(&interruptions, sig);
    pthread_sigmask(SIG_BLOCK, &interruptions, &before);
    std::optional<Diagnostic> failure = create_file(out);
    // Restores the caller's mask rather than unblocking outright, so signals it had blocked stay
    // blocked. A signal that arrived meanwhile is delivered here: to on_signal if the file was
    // created, otherwise to the old handler with no file to remove.
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return failure;
  }

  const std::filesystem::path& path() const { return path_; }

  // The temporary file is in the output's own folder, so the rename stays within one file system
  // and replaces an existing image in one step. On failure path_ stays set, and the destructor
  // removes the file.
  std::optional<Diagnostic> rename_to(const std::filesystem::path& out) {
    std::error_code ec;
    std::filesystem::rename(path_, out, ec);
    if (ec) return Diagnostic{"cannot rename " + path_.string() + " to " + out.string() + ": " + ec.message()};
    release();
    return std::nullopt;
  }

  ~TempOutput() {
    // An empty path_ means there is nothing to undo: no file was created, or rename_to has already
    // released it.
    if (path_.empty()) return;
    std::error_code ec;
    std::filesystem::remove(path_, ec);
    release();
  }

 private:
  static constexpr int signals[] = {SIGINT, SIGTERM, SIGHUP};
  // Lock-free, so the signal handler may read it.
  static inline std::atomic<const char*> interrupted_path{nullptr};

  std::optional<Diagnostic> create_file(const std::filesystem::path& out) {
    const std::filesystem::path folder = out.has_parent_path() ? out.parent_path() : std::filesystem::path(".");
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::filesystem::path candidate =
          folder /
          ("." + out.filename().string() + "." + std::to_string(::getpid()) + "-" + std::to_string(attempt) + ".tmp");
      // O_EXCL makes the call fail if the name exists, so another file is never opened or
      // truncated. Mode 0666 is narrowed by the umask, which gives the finished image ordinary
      // permissions.
      const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      // A taken name only moves on to the next attempt number; other errors would recur with each
      // name and end the search.
      if (fd < 0 && errno == EEXIST) continue;
      if (fd < 0) return Diagnostic{"cannot write in " + folder.string() + ": " + std::strerror(errno)};
      ::close(fd);
      path_ = candidate;
      // The pointer refers to the text inside path_, so path_ must not change while the handlers
      // are installed. It is set before they are, so on_signal finds the name from the start.
      interrupted_path = path_.c_str();
      for (std::size_t k = 0; k < std::size(signals); ++k) previous_[k] = std::signal(signals[k], on_signal);
      return std::nullopt;
    }
    return Diagnostic{"cannot find a free temporary name in " + folder.string()};
  }

  // Runs as a signal handler and so keeps to calls allowed there: unlink, signal and raise.
  // Raising the signal again under its default action ends the process by that signal, so a parent
  // process sees an interruption and not a normal exit.
  static void on_signal(int sig) {
    if (const char* p = interrupted_path) ::unlink(p);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
  }

  // The order matters: the old handlers return first, then the pointer is dropped, and only then
  // is the text it pointed to cleared. Otherwise an interruption could make on_signal read a stale
  // name.
  void release() {
    for (std::size_t k = 0; k < std::size(signals); ++k) std::signal(signals[k], previous_[k]);
    interrupted_path = nullptr;
    path_.clear();
  }

  std::filesystem::path path_;
  void (*previous_[std::size(signals)])(int) = {};
};

// One line on a terminal, redrawn in place.
class ProgressBar {
 public:
  explicit ProgressBar(std::ostream& err) : err_(err) {}
  void show(std::uint64_t done, std::uint64_t total) {
    constexpr std::uint64_t width = 40;
    // Total must not be zero and done must not exceed it, or width - filled would wrap. For
    // example, 300 of 1024 chunks give 300 * 40 / 1024 = 11 filled cells and 29 dots.
    const std::uint64_t filled = done * width / total;
    err_ << "\rrendering [" << std::string(filled, '#') << std::string(width - filled, '.') << "] " << done << '/'
         << total << " chunks" << std::flush;
  }
  // Returns to the start of the line and erases to its end, so that later messages do not run into
  // the bar.
  void clear() { err_ << "\r\033[K" << std::flush; }

 private:
  std::ostream& err_;
};

}  // namespace

// Checks run from cheap to costly: the words, the region, the output name, the assets folder, then
// the atlas, each refusing with status 2 before any file is created. From the temporary file on,
// failures give status 1.
int verb_render(VerbArgs args, std::ostream& out, std::ostream& err) {
  auto parsed_or_status = parse_args(args, err);
  if (const int* status = std::get_if<int>(&parsed_or_status)) return *status;
  const RenderArgs& a = std::get<RenderArgs>(parsed_or_status);

  if (const auto problem = region_problem(a.region, a.tile_px)) return refuse(problem->message, err);
  if (const auto problem = output_problem(a.out)) return refuse(problem->message, err);

  std::filesystem::path assets;
  if (a.assets) {
    assets = *a.assets;
    std::error_code ec;
    if (!std::filesystem::is_directory(assets, ec)) return refuse("no assets folder at " + assets.string(), err);
  } else {
    const std::filesystem::path executable = engine::current_executable(nullptr);
    const auto found = engine::find_assets_folder(executable);
    if (!found) return refuse(engine::assets_folder_missing_message(executable) + "; name one with --assets DIR", err);
    assets = *found;
  }
  auto atlas = load_atlas(assets);
  if (const auto* error = std::get_if<Diagnostic>(&atlas)) return refuse(error->message, err);

  // Created before drawing starts, so a folder that takes no files is reported at once and not
  // after a long render. The early returns below leave the cleanup to its destructor.
  TempOutput temp;
  if (const auto failure = temp.create(a.out)) {
    err << "quorven-map render: " << describe(*failure) << '\n';
    return 1;
  }

  // One factor is widened first, so the product is computed in 64 bits; the pixel count below does
  // the same.
  const std::uint64_t chunks = std::uint64_t{a.region.width} * a.region.height;
  const engine::PngHeader header = map_png_header(a.region, a.tile_px);
  const std::uint64_t pixels = std::uint64_t{header.width} * header.height;
  // The terminal test looks at file descriptor 2, which says something about err only when err is
  // std::cerr; with another stream no bar is drawn.
  const bool show_progress =
      &err == &std::cerr && ::isatty(STDERR_FILENO) && (chunks >= progress_bar_chunks || pixels >= progress_bar_pixels);
  ProgressBar bar(err);
  MapPngOptions options;
  options.tile_px = a.tile_px;
  // The callback holds bar by reference, which is sound because bar outlives the write_map_png
  // call.
  if (show_progress) options.progress = [&bar](std::uint64_t done, std::uint64_t total) { bar.show(done, total); };
  const MapPngResult written = write_map_png(a.region, assets, std::get<engine::Image>(atlas), options, temp.path());
  if (show_progress) bar.clear();
  // Complaints are printed whether or not the write succeeded, so an image can be finished and
  // still come with messages.
  for (const std::string& line : written.complaints) err << line << '\n';
  std::optional<Diagnostic> failure = written.failure;
  // Only a completely written image is renamed; after a failure the output name keeps whatever it
  // held before.
  if (!failure) failure = temp.rename_to(a.out);
  if (failure) {
    err << "quorven-map render: cannot write " << a.out.string() << " (" << describe(*failure) << ")\n";
    return 1;
  }
  out << "wrote " << a.out.string() << ": " << header.width << " x " << header.height << " pixels, " << a.region.width
      << " x " << a.region.height << " chunks\n";
  return finish_output(out, err);
}
