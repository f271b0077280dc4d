#pragma once
// One strong mixing step for 64-bit hashes and stamps: every input bit
// reaches every output bit, so values that differ a little (neighbouring
// coordinates, sizes a byte apart) end up far apart.
#include <cstdint>

constexpr std::uint64_t mix_bits(std::uint64_t v) {
  v ^= v >> 30;
  v *= 0xbf58476d1ce4e5b9ULL;
  v ^= v >> 27;
  v *= 0x94d049bb133111ebULL;
  v ^= v >> 31;
  return v;
}
