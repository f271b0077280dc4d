#pragma once
// A plain, allocating transcription of the world generation algorithms, kept
// deliberately naive (library round and fmod, one heap field per noise level,
// neighbour reads tile by tile) as the yardstick for the optimised library.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "world/chunk_kind.h"
#include "world/geology.h"
#include "world/mineral.h"

namespace ref {

struct Field {
  std::vector<Geology> values;
  std::uint32_t x, y, w, h;
  Geology at(std::uint32_t tx, std::uint32_t ty) const;
};

Field noise(std::span<const float> amplitudes, std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h);

float distance(Geology g, Geology o);
Mineral classify(Geology g);

struct Cave {
  std::vector<Mineral> tiles;
  std::uint32_t x, y, w, h;
  Mineral abs(std::uint32_t tx, std::uint32_t ty) const;
  std::uint8_t neighbours(std::uint32_t tx, std::uint32_t ty) const;
};

Mineral edge_kind(std::uint8_t mask);
std::vector<float> amplitudes(std::uint32_t x);
Cave cave(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h);
Cave dress(const Cave& c);
Cave cover(const Cave& d);

// The final 16 x 16 cave tiles of the chunk at origin, before any rebuild.
std::array<Mineral, 256> chunk(std::uint32_t ox, std::uint32_t oy);
ChunkKind kind(const std::array<Mineral, 256>& tiles);

}  // namespace ref
