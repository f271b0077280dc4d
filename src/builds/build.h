#pragma once
// Fixed built structures that replace some generated chunks, and the roll of a
// chunk's world origin that picks them.
#include <cstdint>
#include <vector>

#include "world/chunk.h"
#include "world/chunk_kind.h"

class Build : public Chunk {
 public:
  // x, y: the chunk position the build was made for. The pattern follows kind:
  // Poi an inverted T of wall, Open a 2 x 2 platform in the middle; any other
  // kind gives an empty chunk.
  Build(std::int32_t x, std::int32_t y, std::uint32_t w, std::uint32_t h, ChunkKind kind);

  Mineral at_rel(std::uint32_t x, std::uint32_t y) const override;

  std::int32_t x() const { return x_; }
  std::int32_t y() const { return y_; }
  std::uint32_t w() const { return w_; }
  std::uint32_t h() const { return h_; }
  ChunkKind kind() const { return kind_; }
  const std::vector<Mineral>& tiles() const { return tiles_; }

 private:
  std::vector<Mineral> tiles_;
  std::int32_t x_, y_;
  std::uint32_t w_, h_;
  ChunkKind kind_;
};

// One wyrand step seeded by the origin: a pseudo-random u32 that depends on
// the world position alone.
std::uint32_t site_roll(std::uint32_t origin_x, std::uint32_t origin_y);
