#pragma once
// Places in the world as people write and share them, read the same way by
// the viewer's command line, its go-to prompt and the map tool:
//
//   X,Y                       world tiles, decimal or 0x hexadecimal
//                             ("1073746480,0x80d0ff00"; a blank may follow the comma)
//   quorven:X,Y[?scale=S]     the link form, as a desktop URL handler passes it
//   #zoom/x/y                 the web map's address, or the whole address
//                             ending in it ("http://127.0.0.1:8080/#28/1073741824/2161115136")
//
//   Outcome<Place> place = read_place("quorven:0x40001230,0x80d0ff00?scale=4");
//
// Scales are the viewer's projection scale: 1 shows a tile as 16 pixels, as
// web zoom 28 does; every zoom step out doubles it.
#include <optional>
#include <string>
#include <string_view>

#include "base/diagnostic.h"
#include "world/chunk.h"

struct Place {
  WorldTile tile;
  std::optional<double> scale;  // only when the text names one
  friend bool operator==(const Place&, const Place&) = default;
};

// The place, or why the text is none: "... is not a place: ..." for text of
// no known form, "... lies outside the world ..." for a tile beyond
// 0 .. 4294967295 on either axis.
Outcome<Place> read_place(std::string_view text);

// A scale as given to --scale: a positive decimal number from min_view_scale
// to max_view_scale.
Outcome<double> read_scale(std::string_view text);

inline constexpr double min_view_scale = 0.5;     // web zoom 29
inline constexpr double max_view_scale = 8192.0;  // web zoom 15
inline constexpr int scale_one_zoom = 28;

// Web zoom z shows what scale 2^(28 - z) shows; a scale between two zooms
// gives the zoom nearer to it on a logarithmic scale.
double scale_of_zoom(int zoom);
int zoom_of_scale(double scale);

// The forms a place is copied in: "0x40001230,0x80d0ff00" and
// "quorven:0x40001230,0x80d0ff00".
std::string place_text(WorldTile tile);
std::string place_link(WorldTile tile);
