#pragma once
// The viewer's command line:
//   quorven [--at PLACE] [--scale S] [--assets DIR] [--windowed] [--help] [--version]
//   quorven PLACE-LINK           ("quorven:X,Y[?scale=S]", as a desktop URL handler passes it)
// read before any window opens. PLACE is any form maps/place.h reads.
//
//   const auto read = read_viewer_options(args, quorven_version());
//   if (const auto* stop = std::get_if<ViewerExit>(&read)) { print it; return stop->status; }
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "maps/place.h"

struct ViewerOptions {
  std::optional<WorldTile> at;
  std::optional<double> scale;  // --scale, or the scale the place names
  std::optional<std::filesystem::path> assets;
  bool windowed = false;
  friend bool operator==(const ViewerOptions&, const ViewerOptions&) = default;
};

// The program ends at once: 0 after --help or --version (out holds what to
// print on standard output), 2 for a bad command line (err holds the one line
// for standard error).
struct ViewerExit {
  int status = 0;
  std::string out;
  std::string err;
};

std::variant<ViewerOptions, ViewerExit> read_viewer_options(std::span<const std::string_view> args,
                                                            std::string_view version);

// What --help prints.
std::string viewer_usage();
