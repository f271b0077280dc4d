/*
 * Turns command-line words into views and strictly checked 32-bit numbers.
 */
#include "args.h"

std::optional<std::uint32_t> parse_u32(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Tested after each digit, so value stays at or below 42949672959 and cannot wrap, however
    // long the text.
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

std::vector<std::string_view> to_views(int argc, const char* const* argv) {
  std::vector<std::string_view> views;
  for (int i = 0; i < argc; ++i) views.emplace_back(argv[i]);
  return views;
}
