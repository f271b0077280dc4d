/*
 * Holds the constant table behind the tile lookups and hands out references into it. The name,
 * atlas_index and solid accessors go through mineral_info, so its one range check covers them too.
 */
#include "world/mineral.h"

#include <array>

#include "base/fail.h"

namespace {
// A row's position is the tile's byte value, so rows must keep their order: minerals::gfull is 48
// and has to land on "gfull". Too few rows would still compile, leaving nameless, non-solid
// entries at the end. Atlas indices may repeat, as 176 does for oob and resource8.
constexpr std::array<MineralInfo, mineral_count> table{{
    {"oob", 176, true},       {"empty", 112, false},    {"empty", 113, false},     {"empty", 114, false},
    {"rock0", 240, true},     {"rock1", 241, true},     {"rock2", 242, true},      {"rock3", 243, true},
    {"lava0", 244, true},     {"lava1", 245, true},     {"ice0", 246, true},       {"ice1", 247, true},
    {"hole0", 248, true},     {"hole1", 249, true},     {"sand0", 208, true},      {"sand1", 209, true},
    {"resource0", 210, true}, {"resource1", 211, true}, {"resource2", 212, true},  {"resource3", 213, true},
    {"resource4", 214, true}, {"resource5", 215, true}, {"resource6", 216, true},  {"resource7", 217, true},
    {"resource8", 176, true}, {"resource9", 181, true}, {"resource10", 144, true}, {"resource11", 149, true},
    {"gnwo", 218, false},     {"gn", 219, false},       {"gneo", 220, false},      {"gw", 234, false},
    {"ge", 236, false},       {"gswo", 250, false},     {"gs", 251, false},        {"gseo", 252, false},
    {"gnwi", 221, false},     {"gnei", 223, false},     {"gswi", 253, false},      {"gsei", 255, false},
    {"groot", 254, false},    {"gtree", 238, false},    {"gtroot", 222, false},    {"gstem", 206, false},
    {"gnwfl", 170, false},    {"gnefl", 171, false},    {"gswfl", 186, false},     {"gsefl", 187, false},
    {"gfull", 235, false},    {"gnwsk", 172, false},    {"gnesk", 173, false},     {"gswsk", 188, false},
    {"gsesk", 189, false},    {"gnwse", 191, false},    {"gnesw", 175, false},     {"bplat", 117, true},
    {"bwall", 118, true},
}};
}  // namespace

const MineralInfo& mineral_info(Mineral m) {
  // A byte reaches 255 but the last row is 56, so the value is checked before indexing.
  if (m >= table.size()) fail_index(m, table.size());
  return table[m];
}
