/*
 * Assembles the map page as one string from three parts: head, with the styles and the opening of
 * a script; an object literal of settings; and the script that runs a Leaflet map on those
 * settings. map_page_html joins them in that order and fills in two markers. chunk_facts_script
 * writes the files the page loads when its facts setting is "scripts", so the callback name, the
 * numbering of files and the order of each list must agree with what the page's script computes.
 */
#include "web/page.h"

#include <cmath>
#include <string_view>

#include "builds/userbuild.h"
#include "engine/render.h"

namespace {

// The settings reach the script as one object literal, QUORVEN.
constexpr std::string_view head = R"html(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Quorven map</title>
<link rel="stylesheet" href="leaflet/leaflet.css">
<style>
html, body, #map { margin: 0; padding: 0; width: 100%; height: 100%; }
#map { background: @BACKGROUND@; }
/* Zooms past the last tiles enlarge them: keep their pixels square. */
.leaflet-tile { image-rendering: pixelated; }
#readout { position: absolute; left: 8px; bottom: 8px; z-index: 1000; padding: 4px 8px; border-radius: 4px;
  background: rgba(0, 0, 0, 0.72); color: #e8e4ee; font: 13px/1.45 monospace; white-space: pre; pointer-events: none; }
.chunk-facts { font: 13px/1.45 sans-serif; }
.chunk-facts code { font-size: 12px; }
.chunk-facts .refused { color: #a01818; }
#search { position: absolute; left: 56px; top: 10px; z-index: 1000; display: none; font: 13px/1.45 sans-serif; }
#search input { width: 22em; padding: 3px 6px; font: 13px monospace; }
#search-note { margin-left: 8px; padding: 2px 6px; border-radius: 4px; background: rgba(0, 0, 0, 0.72); color: #e8e4ee; }
#search-note:empty { display: none; }
</style>
</head>
<body>
<div id="map"></div>
<div id="readout"></div>
<form id="search"><input id="search-text" type="search" autocomplete="off"
  placeholder="X,Y, quorven:X,Y or find poi, asks, ..." aria-label="Go to a place or find a chunk"><span id="search-note"></span></form>
<script src="leaflet/leaflet.js"></script>
<script>
const QUORVEN = )html";

// Starts with the semicolon that ends the const QUORVEN statement left open by head. The view
// comes from the address if that parses, else from C.start, else from the region's bounds.
// Addresses are rounded to sixteenths of a tile, and the hashchange handler compares with the same
// rounding, so an address that matches the current view does not reopen it. A click first shows a
// popup made from coordinates alone, then replaces its content when the facts arrive or fail. A
// facts script that fails to load is remembered as null and not asked for again.
constexpr std::string_view script = R"js(;
(function () {
  'use strict';
  const C = QUORVEN;
  // World tile coordinates are map units times 2^24, so the 2^32-tile world
  // is the 256 x 256 units of zoom 0, y up, the top of the world at 256.
  const UNIT = 16777216;
  const WORLD = 4294967296;
  const crs = L.extend({}, L.CRS.Simple, { transformation: new L.Transformation(1, 0, -1, 256) });
  const toLatLng = (x, y) => L.latLng(y / UNIT, x / UNIT);
  // Bounds a hair inside the region, so that no tile merely touching it is asked for.
  const inset = 0.25 / UNIT;
  const r = C.region || { left: 0, bottom: 0, width: WORLD, height: WORLD };
  const bounds = L.latLngBounds(L.latLng(r.bottom / UNIT + inset, r.left / UNIT + inset),
                                L.latLng((r.bottom + r.height) / UNIT - inset, (r.left + r.width) / UNIT - inset));

  const map = L.map('map', {
    crs: crs, minZoom: C.minZoom, maxZoom: C.maxZoom, zoomSnap: 1, attributionControl: false,
  });
  L.tileLayer(C.tileUrl, {
    tileSize: 256, minZoom: C.minZoom, maxZoom: C.maxZoom, minNativeZoom: C.minZoom,
    maxNativeZoom: C.maxNativeZoom, noWrap: true, bounds: bounds, keepBuffer: 2,
  }).addTo(map);

  const hex8 = (v) => v.toString(16).padStart(8, '0');
  const tileAt = (latlng) => ({ x: Math.floor(latlng.lng * UNIT), y: Math.floor(latlng.lat * UNIT) });
  const inWorld = (t) => t.x >= 0 && t.y >= 0 && t.x < WORLD && t.y < WORLD;
  const chunkOf = (t) => ({ x: t.x - (t.x % 16), y: t.y - (t.y % 16) });

  // The address keeps the view: #zoom/x/y, the world tile at the centre.
  const sixteenth = (v) => Math.round(v * 16) / 16;
  function viewFromAddress() {
    const m = /^#(\d+)\/(\d+(?:\.\d+)?)\/(\d+(?:\.\d+)?)$/.exec(location.hash);
    if (!m) return null;
    const z = Math.min(C.maxZoom, Math.max(C.minZoom, Number(m[1])));
    return { z: z, x: Number(m[2]), y: Number(m[3]) };
  }
  function writeAddress() {
    const c = map.getCenter();
    const hash = '#' + map.getZoom() + '/' + sixteenth(c.lng * UNIT) + '/' + sixteenth(c.lat * UNIT);
    if (hash !== location.hash) history.replaceState(null, '', hash);
  }
  function openView() {
    const v = viewFromAddress();
    if (v) {
      map.setView(toLatLng(v.x, v.y), v.z, { animate: false });
    } else if (C.start) {
      map.setView(toLatLng(C.start.x, C.start.y), C.start.z, { animate: false });
    } else {
      map.fitBounds(bounds, { animate: false });
    }
  }
  openView();
  writeAddress();
  map.on('moveend zoomend', writeAddress);
  window.addEventListener('hashchange', () => {
    const v = viewFromAddress();
    const c = map.getCenter();
    if (v && (v.z !== map.getZoom() || v.x !== sixteenth(c.lng * UNIT) || v.y !== sixteenth(c.lat * UNIT))) openView();
  });

  // The world tile under the pointer, or at the centre when the pointer is away.
  const readout = document.getElementById('readout');
  function showTile(latlng) {
    const t = tileAt(latlng);
    if (!inWorld(t)) {
      readout.textContent = 'z ' + map.getZoom() + '   outside the world';
      return;
    }
    const c = chunkOf(t);
    readout.textContent = 'z ' + map.getZoom() + '   tile ' + t.x + ', ' + t.y + '   (' + hex8(t.x) + ', ' + hex8(t.y) +
        ')   chunk ' + hex8(c.x) + ' ' + hex8(c.y);
  }
  let pointer = null;  // container point of the pointer while it is over the map
  map.on('mousemove', (e) => { pointer = e.containerPoint; showTile(e.latlng); });
  map.on('mouseout', () => { pointer = null; showTile(map.getCenter()); });
  map.on('moveend', () => showTile(pointer ? map.containerPointToLatLng(pointer) : map.getCenter()));
  showTile(map.getCenter());

  // What a chunk is.
  const scripts = {};
  window.quorvenFacts = (x, y, list) => { scripts[x + '/' + y] = list; };
  function loadScript(x, y) {
    const name = x + '/' + y;
    if (name in scripts) return Promise.resolve(scripts[name]);
    return new Promise((resolve) => {
      const s = document.createElement('script');
      s.src = 'facts/' + name + '.js';
      s.onload = () => resolve(scripts[name] || null);
      s.onerror = () => { scripts[name] = null; resolve(null); };
      document.head.appendChild(s);
    });
  }
  function factsOf(t) {
    if (C.facts === 'api') {
      return fetch('api/chunk?x=' + t.x + '&y=' + t.y).then((response) => {
        if (!response.ok) return response.text().then((text) => { throw new Error(text.trim()); });
        return response.json();
      });
    }
    if (C.facts === 'scripts') {
      const bx = Math.floor(t.x / 256);
      const by = Math.floor((WORLD - 1 - t.y) / 256);
      const c = chunkOf(t);
      const index = (c.x - bx * 256) / 16 + 16 * ((c.y - (WORLD - (by + 1) * 256)) / 16);
      return loadScript(bx, by).then((list) => {
        if (!list || !list[index]) throw new Error('this export holds no facts for this chunk');
        return list[index];
      });
    }
    return Promise.reject(new Error('this export holds no facts of chunks: export zoom 24 or more to have them'));
  }
  const escape = (text) => String(text).replace(/[&<>"']/g, (ch) => '&#' + ch.charCodeAt(0) + ';');
  function fileLine(f) {
    const path = '<code>' + escape(f.path) + '</code>';
    switch (f.file) {
      case 'placed': return path + ': drawn here';
      case 'missing': return path + ': no file yet (a drawing there replaces this chunk)';
      case 'refused': return path + ': <span class="refused">refused: ' + escape(f.complaint) + '</span>';
      default:
        return path + ': not read, ' + (f.placement === 'build' ? 'a fixed build stands here'
                                                                  : 'a mixed chunk keeps its generated tiles');
    }
  }
  function factsHtml(f) {
    const placement = { 'build': 'fixed build', 'user build': 'user build', 'generated': 'generated' }[f.placement];
    return '<div class="chunk-facts"><b>chunk ' + f.origin.hex[0] + ' ' + f.origin.hex[1] + '</b> (' + f.origin.x +
        ', ' + f.origin.y + ')<br>kind: ' + escape(f.kind_words) + '<br>placement: ' + placement +
        '<br>user build file: ' + fileLine(f) + '</div>';
  }
  // The viewer's link to a tile at the scale of this zoom (zoom 28 is scale 1).
  function viewerLink(t) {
    const scale = Math.min(8192, Math.max(0.5, Math.pow(2, 28 - map.getZoom())));
    return 'quorven:0x' + hex8(t.x) + ',0x' + hex8(t.y) + '?scale=' + scale;
  }
  const openLink = (t) => '<br><a class="open-viewer" href="' + viewerLink(t) + '">Open in the viewer</a>';
  map.on('click', (e) => {
    const t = tileAt(e.latlng);
    if (!inWorld(t)) return;
    const c = chunkOf(t);
    const first = '<div class="chunk-facts"><b>chunk ' + hex8(c.x) + ' ' + hex8(c.y) + '</b> (' + c.x + ', ' + c.y +
        ')<br>user build file: <code>builds/' + hex8(c.x) + '/' + hex8(c.y) + '@USER_BUILD_SUFFIX@</code>';
    const popup = L.popup({ maxWidth: 480 }).setLatLng(e.latlng)
        .setContent(first + '<br>…' + openLink(t) + '</div>').openOn(map);
    factsOf(t).then((f) => popup.setContent(factsHtml(f).replace(/<\/div>$/, openLink(t) + '</div>')))
        .catch((error) => popup.setContent(first + '<br>' + escape(error.message) + openLink(t) + '</div>'));
  });

  // The search box, where the server answers searches: a place in any form
  // the viewer takes, or "find WHAT" from the centre of the map. The map
  // flies to what it names and marks it.
  const search = document.getElementById('search');
  const searchText = document.getElementById('search-text');
  const searchNote = document.getElementById('search-note');
  let mark = null;
  function markAt(layer) {
    if (mark) mark.remove();
    mark = layer.addTo(map);
  }
  function answerOf(response) {
    if (!response.ok) return response.text().then((text) => { throw new Error(text.trim()); });
    return response.json();
  }
  function goToPlace(text) {
    return fetch('api/place?text=' + encodeURIComponent(text)).then(answerOf).then((p) => {
      const z = p.zoom === null ? Math.max(map.getZoom(), 24) : Math.min(C.maxZoom, Math.max(C.minZoom, p.zoom));
      const at = toLatLng(p.x + 0.5, p.y + 0.5);
      markAt(L.circleMarker(at, { radius: 8, color: '#ffd23c', weight: 3, fill: false, className: 'search-mark' }));
      map.flyTo(at, z);
      searchNote.textContent = 'tile ' + hex8(p.x) + ', ' + hex8(p.y);
    });
  }
  function find(what) {
    const c = tileAt(map.getCenter());
    searchNote.textContent = 'finding the nearest ' + what + '…';
    return fetch('api/find?what=' + encodeURIComponent(what) + '&x=' + c.x + '&y=' + c.y).then(answerOf).then((f) => {
      if (f.hits.length === 0) {
        searchNote.textContent = 'no ' + f.what + ' within ' + f.within + ' chunks';
        return;
      }
      const h = f.hits[0];
      markAt(L.rectangle([toLatLng(h.x, h.y), toLatLng(h.x + 16, h.y + 16)],
                         { color: '#ffd23c', weight: 3, fill: false, className: 'search-mark' }));
      map.flyTo(toLatLng(h.x + 8, h.y + 8), Math.max(map.getZoom(), 24));
      searchNote.textContent = f.what + ' at ' + h.hex[0] + ' ' + h.hex[1] + ', ' + h.distance + ' chunks away';
    });
  }
  if (C.facts === 'api') {
    search.style.display = 'block';
    L.DomEvent.disableClickPropagation(search);
    L.DomEvent.disableScrollPropagation(search);
    search.addEventListener('submit', (e) => {
      e.preventDefault();
      const text = searchText.value.trim();
      const found = /^find\s+(\S+)$/.exec(text);
      (found ? find(found[1]) : goToPlace(text)).catch((error) => { searchNote.textContent = error.message; });
    });
  }

  window.quorvenMap = map;
})();
</script>
</body>
</html>
)js";

// Takes 64 bits so that 32-bit coordinates widen without loss, and a width of 2^32, the whole
// world, still fits.
std::string number(std::uint64_t v) { return std::to_string(v); }

// Makes a CSS colour such as #80ff00 from the red, green and blue channels, two hex digits each,
// so that the page's background matches the engine's.
std::string color_hex(const engine::Color& c) {
  constexpr char digits[] = "0123456789abcdef";
  std::string s = "#";
  for (const float channel : {c.r, c.g, c.b}) {
    // Rounds to the nearest of 256 steps, halves away from zero: 0.5 gives 127.5, then 128,
    // written as 80. Channels are expected in 0 .. 1.
    const auto v = static_cast<unsigned>(std::lround(channel * 255.0f));
    // The shift binds tighter than the mask, so this is the high digit. Masking keeps the index
    // inside the table but does not clamp: 2.0 gives 510 and would be written as fe.
    s += digits[v >> 4 & 15];
    s += digits[v & 15];
  }
  return s;
}

// Writes the object the page's script reads as C. Its keys must match the names used there, such
// as C.tileUrl and C.maxNativeZoom. start and region are left out when they do not apply, and the
// script tests for their absence, so leaving one out is not the same as sending zeros.
std::string settings_object(const MapPageSettings& s) {
  std::string tile_url;
  for (const char c : s.tile_url) {
    // The address lands inside a quoted string inside a script element. A quote or backslash could
    // end or alter the string, and a "<" could begin the closing script tag, which the browser
    // obeys even within a string. These characters are dropped, not escaped.
    if (c == '"' || c == '\\' || c == '<') continue;  // never part of a tile address we make
    tile_url += c;
  }
  // The script compares these words exactly. "api" also turns on the search box, which needs a
  // server to answer it; "none" matches neither branch, so a click reports that the export holds
  // no facts.
  const std::string_view facts = s.facts == ChunkFactsSource::Api       ? "api"
                                 : s.facts == ChunkFactsSource::Scripts ? "scripts"
                                                                        : "none";
  // maxNativeZoom is the deepest zoom whose tiles are asked for, and maxZoom lets the reader go
  // further while Leaflet enlarges those tiles. With a native limit of 24 and two extra zooms,
  // maxZoom would be 26 and each tile pixel would cover 4 x 4 on the page.
  std::string o = "{\"tileUrl\":\"" + tile_url + "\",\"minZoom\":" + number(s.min_zoom) +
                  ",\"maxNativeZoom\":" + number(s.max_native_zoom) +
                  ",\"maxZoom\":" + number(s.max_native_zoom + map_upscaled_zooms) + ",\"facts\":\"" +
                  std::string(facts) + "\"";
  // The viewer's start place when the map holds it, else the whole region.
  const bool start_inside =
      !s.region || (map_start_tile.x >= s.region->left && map_start_tile.x < s.region->left + s.region->width &&
                    map_start_tile.y >= s.region->bottom && map_start_tile.y < s.region->bottom + s.region->height);
  // The region is half open: with left 256 and width 256 it holds columns 256 to 511, and a start
  // at 512 is outside. The start zoom must also be one that has tiles of its own. If either test
  // fails, no start is sent and the script fits the region's bounds instead.
  if (start_inside && s.min_zoom <= map_start_zoom && map_start_zoom <= s.max_native_zoom) {
    o += ",\"start\":{\"z\":" + number(map_start_zoom) + ",\"x\":" + number(map_start_tile.x) +
         ",\"y\":" + number(map_start_tile.y) + "}";
  }
  // Without a region the script falls back to the whole world, 2^32 tiles on a side from 0, 0. The
  // numbers are world tiles, with bottom the lowest row, since y runs up.
  if (s.region) {
    o += ",\"region\":{\"left\":" + number(s.region->left) + ",\"bottom\":" + number(s.region->bottom) +
         ",\"width\":" + number(s.region->width) + ",\"height\":" + number(s.region->height) + "}";
  }
  return o + "}";
}

}  // namespace

std::string map_page_html(const MapPageSettings& settings) {
  std::string html(head);
  const std::string_view marker = "@BACKGROUND@";
  // Done while html holds only head, so the search cannot meet text from the settings. The marker
  // must stay in head: if find returned npos, replace would throw std::out_of_range. Only the
  // first occurrence is filled in.
  html.replace(html.find(marker), marker.size(), color_hex(engine::background_color));
  html += settings_object(settings);
  // Remembered so that the next search starts past the settings; a tile address that happened to
  // contain the suffix marker is then left as it is.
  const std::size_t script_start = html.size();
  html += script;
  const std::string_view suffix_marker = "@USER_BUILD_SUFFIX@";
  // The suffix goes into a single-quoted script string that becomes HTML in the popup, so it must
  // hold no quote or markup. As above, a missing marker would throw.
  html.replace(html.find(suffix_marker, script_start), suffix_marker.size(), user_build_file_suffix);
  return html;
}

// Writes one call of the page's quorvenFacts callback, which files the list under "x/y". The page
// counts x from the left and y from the top of the world, in blocks of 256 tiles, and expects the
// 16 x 16 chunks of a block row by row from the bottom, each row from the left. For tile (300,
// 4294967295) it loads block 1, 0 and reads index 2 + 16 * 15 = 242. Entries go in as they are, so
// each must be a complete JSON value or empty.
std::string chunk_facts_script(std::uint32_t x, std::uint32_t y, const std::vector<std::string>& facts_json) {
  std::string s = "quorvenFacts(" + number(x) + ", " + number(y) + ", [\n";
  for (std::size_t i = 0; i < facts_json.size(); ++i) {
    // An empty entry becomes null rather than being skipped, so that later chunks keep their
    // index; the page reports a null as a chunk without facts.
    s += facts_json[i].empty() ? "null" : facts_json[i];
    // Commas go between entries only, so an empty list gives a plain pair of brackets.
    s += i + 1 < facts_json.size() ? ",\n" : "\n";
  }
  return s + "]);\n";
}
