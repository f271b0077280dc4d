#pragma once
// The command line of quorven-map as words, and the strict unsigned numbers
// every verb reads from them.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// Decimal digits only (no sign, blank or prefix) with a value in 0..4294967295.
std::optional<std::uint32_t> parse_u32(std::string_view text);

std::vector<std::string_view> to_views(int argc, const char* const* argv);
