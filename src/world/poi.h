#pragma once
// A point of interest: a built room that replaces a cave chunk with a flat
// floor and open space above. Its foundation copies the cave's lowest five rows.
#include <cstdint>
#include <vector>

#include "world/chunk.h"

class Poi : public Chunk {
 public:
  // Consumes inner, which must be at least w wide and 5 rows high.
  Poi(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h, ChunkSource inner);

  Mineral at_rel(std::uint32_t x, std::uint32_t y) const override;

  std::uint32_t x() const { return x_; }
  std::uint32_t y() const { return y_; }
  std::uint32_t w() const { return w_; }
  std::uint32_t h() const { return h_; }
  const std::vector<Mineral>& tiles() const { return tiles_; }

 private:
  std::vector<Mineral> tiles_;
  std::uint32_t x_, y_, w_, h_;
};
