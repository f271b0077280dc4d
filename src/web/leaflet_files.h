#pragma once
// The browser map library the map page loads from "leaflet/" beside it:
// Debian's libjs-leaflet, read from its folder once, so that the page works
// offline and nothing is fetched from elsewhere.
//
//   auto files = read_leaflet(debian_leaflet_folder);
//   for (const LibraryFile& f : std::get<std::vector<LibraryFile>>(files)) serve("leaflet/" + f.name, f.bytes);
#include <filesystem>
#include <string>
#include <vector>

#include "base/diagnostic.h"

inline constexpr const char* debian_leaflet_folder = "/usr/share/javascript/leaflet";

struct LibraryFile {
  std::string name;  // "leaflet.js", "leaflet.css", "images/layers.png", ...
  std::string content_type;
  std::string bytes;
};

// leaflet.js, leaflet.css and the PNG pictures of images/, or why the folder
// does not hold them (a hint to install libjs-leaflet included).
Outcome<std::vector<LibraryFile>> read_leaflet(const std::filesystem::path& folder);
