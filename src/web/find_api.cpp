/*
 * Answers the map page's searches: parameters are read and checked in turn, and the first bad one
 * ends the call with a 400 made by refuse. find_api builds a FindQuery and hands it to
 * find_nearest with the pool; place_api reads one text and returns its tile and zoom. Both rely on
 * read_place for coordinates and pass on its message when it fails.
 */
#include "web/find_api.h"

#include <charconv>
#include <optional>

#include "base/worker_pool.h"
#include "maps/find.h"
#include "maps/place.h"

namespace {

// A one-line reason: no control character a request put there survives.
ApiAnswer refuse(std::string reason) {
  for (char& c : reason) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return ApiAnswer{400, reason + "\n", "text/plain; charset=utf-8"};
}

// An absent name gives nullopt, which differs from a name whose value is empty. Of a repeated
// name, the multimap's find may return any one value.
std::optional<std::string> param(const ApiParams& params, const std::string& name) {
  const auto found = params.find(name);
  if (found == params.end()) return std::nullopt;
  return found->second;
}

// An optional whole-number parameter in low .. high.
std::optional<std::uint32_t> bounded(const std::string& text, std::uint32_t low, std::uint32_t high) {
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be used up, so "12x" fails, as do a sign, a leading space and a number
  // past 32 bits.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < low || value > high) {
    return std::nullopt;
  }
  return value;
}

// Reasons quote at most this much of a word a request said.
std::string quote(const std::string& text) { return text.substr(0, 80) + (text.size() > 80 ? "..." : ""); }

}  // namespace

ApiAnswer find_api(const ApiParams& params, const BuildIndex& builds, WorkerPool& pool) {
  const auto what_word = param(params, "what");
  const auto x = param(params, "x");
  const auto y = param(params, "y");
  if (!what_word || !x || !y) return refuse("give what to find and the world tile as ?what=..&x=..&y=..");
  const auto what = find_what_named(*what_word);
  if (!what) return refuse("cannot find \"" + quote(*what_word) + "\": one of " + find_what_list());
  // Joined as "X,Y" so that both numbers go through the parser place_api uses.
  const auto place = read_place(*x + "," + *y);
  if (const auto* error = std::get_if<Diagnostic>(&place)) return refuse(error->message);

  // within and count keep FindQuery's defaults unless the request sets them.
  FindQuery query{*what, std::get<Place>(place).tile};
  if (const auto within = param(params, "within")) {
    const auto value = bounded(*within, 0, find_api_max_within);
    if (!value) return refuse("within must be 0 to " + std::to_string(find_api_max_within) + " chunks");
    query.within = *value;
  }
  if (const auto count = param(params, "count")) {
    const auto value = bounded(*count, 1, find_api_max_count);
    if (!value) return refuse("count must be 1 to " + std::to_string(find_api_max_count));
    query.count = *value;
  }
  const auto hits = find_nearest(query, builds, pool);
  return ApiAnswer{200, find_hits_json(query, hits)};
}

ApiAnswer place_api(const ApiParams& params) {
  const auto text = param(params, "text");
  if (!text) return refuse("give the place as ?text=..");
  const auto place = read_place(*text);
  if (const auto* error = std::get_if<Diagnostic>(&place)) return refuse(error->message);
  const Place& p = std::get<Place>(place);
  // Goes in unquoted, so a text without a scale yields a JSON null.
  const std::string zoom = p.scale ? std::to_string(zoom_of_scale(*p.scale)) : "null";
  return ApiAnswer{200, "{\"x\":" + std::to_string(p.tile.x) + ",\"y\":" + std::to_string(p.tile.y) +
                            ",\"zoom\":" + zoom + ",\"link\":\"" + place_link(p.tile) + "\"}"};
}
