#pragma once
// The tile vocabulary: every tile of the world is one Mineral, a byte that
// indexes a constant table of name, atlas picture and solidity.
#include <cstdint>
#include <string_view>

using Mineral = std::uint8_t;

struct MineralInfo {
  std::string_view name;
  std::uint32_t atlas_index;
  bool solid;
};

inline constexpr std::uint32_t mineral_count = 57;

// Looked up through these accessors only; a value outside the table stops the process.
const MineralInfo& mineral_info(Mineral m);
inline std::string_view name(Mineral m) { return mineral_info(m).name; }
inline std::uint32_t atlas_index(Mineral m) { return mineral_info(m).atlas_index; }
inline bool solid(Mineral m) { return mineral_info(m).solid; }

// Kinds referred to by name in the code.
namespace minerals {
inline constexpr Mineral oob = 0;
inline constexpr Mineral empty = 1;
inline constexpr Mineral empty_dressed = 2;
inline constexpr Mineral empty_isolated = 3;
inline constexpr Mineral rock0 = 4;
inline constexpr Mineral resource8 = 24;
inline constexpr Mineral gfull = 48;
inline constexpr Mineral bplat = 55;
inline constexpr Mineral bwall = 56;
}  // namespace minerals
