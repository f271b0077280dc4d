#pragma once
// The map page: one HTML document that shows the pyramid's tiles full-window
// with the browser map library from the leaflet/ folder beside it, keeps the
// view (zoom and the world tile at the centre) in the address as
// "#z/x/y", shows the world tile under the pointer and its chunk, and tells
// what a clicked chunk is. The served map and the static export use the same
// page with other settings.
//
//   MapPageSettings settings;  // served: tiles/{z}/{x}/{y}.png, facts from /api/chunk
//   const std::string html = map_page_html(settings);
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "maps/map_tile.h"
#include "world/chunk.h"

// The viewer opens at its camera anchor at scale 1, which is zoom 28.
inline constexpr WorldTile map_start_tile{0x40000000u, 0x80d00000u};
inline constexpr std::uint32_t map_start_zoom = map_tile_max_zoom;
// Zooms above the pyramid's last show its tiles enlarged.
inline constexpr std::uint32_t map_upscaled_zooms = 2;

// Where the page finds what a clicked chunk is.
enum class ChunkFactsSource : std::uint8_t {
  Api,      // api/chunk?x=..&y=.. (the server)
  Scripts,  // facts/<x>/<y>.js beside the page, one per zoom-24 tile (the static export)
  None,     // nowhere: the popup gives what the address alone says
};

struct MapPageSettings {
  std::string tile_url = "tiles/{z}/{x}/{y}.png";  // relative to the page
  std::uint32_t min_zoom = 0;
  std::uint32_t max_native_zoom = map_tile_max_zoom;
  // Where tiles exist; the whole world when empty.
  std::optional<WorldRect> region;
  ChunkFactsSource facts = ChunkFactsSource::Api;
};

std::string map_page_html(const MapPageSettings& settings);

// The script the static export writes as facts/<x>/<y>.js for the zoom-24 tile
// (x, y): quorvenFacts(x, y, [...]) with the facts JSON of its 256 chunks,
// chunk (i, j) from the bottom-left at index i + 16 j, null where the export
// has none.
std::string chunk_facts_script(std::uint32_t x, std::uint32_t y, const std::vector<std::string>& facts_json);
