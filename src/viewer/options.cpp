/*
 * Turns the argument words into either start settings or a finished exit, whose text and status
 * are returned to the caller rather than printed here. The words are first searched for a request
 * for help or the version, then read once from left to right. That pass stops at the first error,
 * so a line with several mistakes reports only the earliest. A scale that comes with a place is
 * held aside until the pass is over.
 */
#include "viewer/options.h"

#include <algorithm>

namespace {

ViewerExit bad(std::string why) { return ViewerExit{2, {}, "quorven: " + why + " (see quorven --help)\n"}; }

}  // namespace

std::string viewer_usage() {
  return "Usage: quorven [OPTION]... [quorven:X,Y[?scale=S]]\n"
         "View the endless underground world of Quorven, generated around the camera.\n"
         "\n"
         "Options:\n"
         "  --at PLACE     start centred on a world tile: X,Y in decimal or 0x hexadecimal,\n"
         "                 a quorven:X,Y link or a web map address ending in #zoom/x/y\n"
         "  --scale S      start at projection scale S, 0.5 to 8192 (1 shows a tile as\n"
         "                 16 pixels, as the web map's zoom 28; each zoom out doubles it)\n"
         "  --assets DIR   read the tile pictures, font and user builds from DIR\n"
         "  --windowed     start in a 1280 x 720 window instead of full screen\n"
         "  --help         print this help and exit\n"
         "  --version      print the version and exit\n"
         "\n"
         "A quorven:X,Y link given alone, as a desktop URL handler passes it, starts there.\n"
         "In the viewer, Ctrl+G opens a prompt that takes the same places, or find WHAT;\n"
         "Ctrl+C copies the tile under the pointer.\n"
         "\n"
         "Exit status: 0 when the window is closed, 1 when it could not open or the\n"
         "assets are missing, 2 for a bad command line.\n";
}

std::variant<ViewerOptions, ViewerExit> read_viewer_options(std::span<const std::string_view> args,
                                                            std::string_view version) {
  // Matches the word anywhere, even where an option's value belongs: "--assets --help" prints the
  // help. It also wins over --version and over errors elsewhere on the line.
  if (std::find(args.begin(), args.end(), "--help") != args.end()) return ViewerExit{0, viewer_usage(), {}};
  if (std::find(args.begin(), args.end(), "--version") != args.end()) {
    return ViewerExit{0, "quorven " + std::string(version) + "\n", {}};
  }

  ViewerOptions options;
  std::optional<double> place_scale;
  bool seen_at = false, seen_scale = false, seen_assets = false, seen_windowed = false;
  // Shared by --at and the lone link. The scale goes to place_scale, not to options, so that it
  // cannot overwrite one given by --scale.
  const auto take_place = [&](std::string_view text) -> std::optional<ViewerExit> {
    const auto place = read_place(text);
    if (const auto* error = std::get_if<Diagnostic>(&place)) return bad(error->message);
    options.at = std::get<Place>(place).tile;
    place_scale = std::get<Place>(place).scale;
    return std::nullopt;
  };

  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view word = args[i];
    const auto once = [&](bool& seen) -> std::optional<ViewerExit> {
      if (seen) return bad(std::string(word) + " is given twice");
      seen = true;
      return std::nullopt;
    };
    // Moves i past the value, so the loop does not read it as an option. The next word is taken
    // whatever it looks like: "--at --windowed" tries "--windowed" as the place.
    const auto value = [&]() -> std::optional<std::string_view> {
      if (i + 1 == args.size()) return std::nullopt;
      return args[++i];
    };
    if (word == "--windowed") {
      if (auto stop = once(seen_windowed)) return *stop;
      options.windowed = true;
    } else if (word == "--at" || word == "--scale" || word == "--assets") {
      bool& seen = word == "--at" ? seen_at : word == "--scale" ? seen_scale : seen_assets;
      // Checked before the value is fetched, so "--scale 2 --scale" is refused as a repeat, not
      // for its missing value.
      if (auto stop = once(seen)) return *stop;
      const auto given = value();
      if (!given) return bad(std::string(word) + " needs a value");
      if (word == "--at") {
        if (auto stop = take_place(*given)) return *stop;
      } else if (word == "--scale") {
        const auto scale = read_scale(*given);
        if (const auto* error = std::get_if<Diagnostic>(&scale)) return bad(error->message);
        options.scale = std::get<double>(scale);
      } else {
        std::error_code ec;
        // With the error_code overload a lookup that fails gives false instead of throwing, and
        // ends in the same message as a missing folder.
        if (!std::filesystem::is_directory(*given, ec)) return bad("no assets folder at " + std::string(*given));
        options.assets = std::filesystem::path(*given);
      }
    } else if (word.starts_with("-")) {
      return bad("unknown option " + std::string(word));
    } else if (args.size() == 1 && word.starts_with("quorven:")) {
      if (auto stop = take_place(word)) return *stop;
    } else {
      return bad("unexpected argument \"" + std::string(word) + "\"; a place goes after --at");
    }
  }
  // An explicit --scale wins in either order: "--scale 4 --at quorven:1,2?scale=2" starts at 4.
  // With neither given, the scale stays empty.
  if (!options.scale) options.scale = place_scale;
  return options;
}
