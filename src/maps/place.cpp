/*
 * Turns what a person types or pastes into a world tile with an optional scale, and writes a tile
 * back out as text. read_place trims the text and hands it to one of three readers: for a link, a
 * web map address or a bare pair. The link reader peels off scheme and scale and leaves the rest
 * to the pair reader. Coordinates stay in 64 bits until in_world has checked them, and a failure
 * travels back as a Diagnostic value.
 */
#include "maps/place.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "builds/placement.h"

namespace {

constexpr std::string_view link_scheme = "quorven:";
constexpr std::string_view scale_query = "?scale=";

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

Diagnostic not_a_place(std::string_view text, std::string_view why) {
  return Diagnostic{quoted(text) + " is not a place: " + std::string(why)};
}

// A whole number in decimal or 0x hexadecimal, in 64 bits so that a value
// past the world can be told from a typo (larger ones read as the largest);
// nothing when the text is not one.
std::optional<std::uint64_t> read_coordinate(std::string_view text) {
  int base = 10;
  // from_chars takes no 0x prefix even in base 16, so it is cut off here; a bare "0x" is then
  // empty and reads as nothing.
  if (text.starts_with("0x") || text.starts_with("0X")) {
    text.remove_prefix(2);
    base = 16;
  }
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // Tested before the error code because from_chars runs to the last digit even on overflow:
  // twenty-five nines read as the largest value, but the same digits followed by a letter are
  // refused.
  if (end != text.data() + text.size()) return std::nullopt;
  if (error == std::errc::result_out_of_range) return UINT64_MAX;  // far outside the world, but a number
  if (error != std::errc()) return std::nullopt;
  return value;
}

// The web map writes centres to a sixteenth of a tile: "1073741824.5".
std::optional<std::uint64_t> read_web_coordinate(std::string_view text) {
  const std::size_t dot = text.find('.');
  if (dot != std::string_view::npos) {
    const std::string_view fraction = text.substr(dot + 1);
    if (fraction.empty() || fraction.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    text = text.substr(0, dot);
  }
  // Digits only, which keeps read_coordinate from taking 0x here. The fraction is checked but
  // dropped, so 1073741824.5 gives tile 1073741824.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  return read_coordinate(text);
}

Outcome<WorldTile> in_world(std::string_view text, std::uint64_t x, std::uint64_t y) {
  // Checked before the casts, which would wrap 4294967296 round to tile 0.
  if (x > UINT32_MAX || y > UINT32_MAX) {
    return Diagnostic{quoted(text) + " lies outside the world: tiles run from 0 to 4294967295 (0xffffffff)"};
  }
  return WorldTile{static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)};
}

Outcome<Place> read_pair(std::string_view whole, std::string_view pair) {
  // Only the first comma splits, so a second one stays in the Y text and makes it unreadable; a
  // blank before the comma spoils X the same way.
  const std::size_t comma = pair.find(',');
  if (comma == std::string_view::npos) return not_a_place(whole, "expected X,Y");
  std::string_view x_text = pair.substr(0, comma);
  std::string_view y_text = pair.substr(comma + 1);
  while (y_text.starts_with(' ')) y_text.remove_prefix(1);
  const auto x = read_coordinate(x_text);
  const auto y = read_coordinate(y_text);
  if (!x || !y) return not_a_place(whole, "X and Y must be whole numbers, decimal or 0x hexadecimal");
  const auto tile = in_world(whole, *x, *y);
  if (const auto* error = std::get_if<Diagnostic>(&tile)) return *error;
  return Place{std::get<WorldTile>(tile), std::nullopt};
}

Outcome<Place> read_link(std::string_view whole) {
  std::string_view rest = whole.substr(link_scheme.size());
  while (rest.starts_with('/')) rest.remove_prefix(1);  // quorven://X,Y as some launchers write it
  std::optional<double> scale;
  const std::size_t query = rest.find('?');
  if (query != std::string_view::npos) {
    const std::string_view asked = rest.substr(query);
    if (!asked.starts_with(scale_query)) return not_a_place(whole, "the link may only add ?scale=S");
    const auto read = read_scale(asked.substr(scale_query.size()));
    if (const auto* error = std::get_if<Diagnostic>(&read)) return not_a_place(whole, error->message);
    scale = std::get<double>(read);
    rest = rest.substr(0, query);
  }
  auto place = read_pair(whole, rest);
  if (auto* found = std::get_if<Place>(&place)) found->scale = scale;
  return place;
}

Outcome<Place> read_web_address(std::string_view whole, std::string_view hash) {
  const auto refuse = [&] { return not_a_place(whole, "a web map address ends in #zoom/x/y"); };
  const std::size_t first = hash.find('/');
  // In 28/1073741824/2161115136 the slashes are at 2 and 13, so X is the 10 characters from 3.
  // Without a first slash npos carries over, and one test covers both.
  const std::size_t second = first == std::string_view::npos ? first : hash.find('/', first + 1);
  if (second == std::string_view::npos) return refuse();
  const auto zoom = read_web_coordinate(hash.substr(0, first));
  const auto x = read_web_coordinate(hash.substr(first + 1, second - first - 1));
  const auto y = read_web_coordinate(hash.substr(second + 1));
  // The zoom must be whole, though X and Y may have fractions. The bound of 30 also keeps the cast
  // to int in range.
  if (!zoom || !x || !y || hash.substr(0, first).find('.') != std::string_view::npos || *zoom > 30) return refuse();
  const auto tile = in_world(whole, *x, *y);
  if (const auto* error = std::get_if<Diagnostic>(&tile)) return *error;
  // Zoom 30 would give 0.25 and is raised to 0.5; zoom 0 would give 2^28 and is lowered to 8192.
  const double scale =
      std::clamp(scale_of_zoom(static_cast<int>(*zoom)), min_view_scale, max_view_scale);
  return Place{std::get<WorldTile>(tile), scale};
}

}  // namespace

Outcome<Place> read_place(std::string_view text) {
  std::string_view trimmed = text;
  while (!trimmed.empty() && (trimmed.front() == ' ' || trimmed.front() == '\t')) trimmed.remove_prefix(1);
  while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\t' || trimmed.back() == '\n' ||
                              trimmed.back() == '\r')) {
    trimmed.remove_suffix(1);
  }
  if (trimmed.empty()) return not_a_place(text, "expected X,Y");
  if (trimmed.starts_with(link_scheme)) return read_link(trimmed);
  const std::size_t hash = trimmed.find('#');
  // Text before the # is accepted only with one of these prefixes; "1,2#3" goes to read_pair and
  // is refused there.
  if (hash == 0 || (hash != std::string_view::npos &&
                    (trimmed.starts_with("http://") || trimmed.starts_with("https://") || trimmed.starts_with("file:")))) {
    return read_web_address(trimmed, trimmed.substr(hash + 1));
  }
  return read_pair(trimmed, trimmed);
}

Outcome<double> read_scale(std::string_view text) {
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars also reads "nan", which would pass both range comparisons below, so isfinite has to
  // rule it out. The end test refuses "4x".
  const bool number = !text.empty() && error == std::errc() && end == text.data() + text.size() && std::isfinite(value);
  if (!number || value < min_view_scale || value > max_view_scale) {
    return Diagnostic{"the scale must be a number from 0.5 to 8192, not " + quoted(text)};
  }
  return value;
}

double scale_of_zoom(int zoom) { return std::ldexp(1.0, scale_one_zoom - zoom); }

// The scale must be above zero for the logarithm. Scale 3 has a log2 of about 1.58, which rounds
// to 2 and gives zoom 26.
int zoom_of_scale(double scale) { return scale_one_zoom - static_cast<int>(std::lround(std::log2(scale))); }

std::string place_text(WorldTile tile) { return "0x" + hex8(tile.x) + ",0x" + hex8(tile.y); }

std::string place_link(WorldTile tile) { return std::string(link_scheme) + place_text(tile); }
