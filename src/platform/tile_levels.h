#pragma once
// The atlas pictures averaged down, for tiles drawn smaller than their
// pictures: each halving averages square blocks of the full picture, so a
// picture never takes colour from its neighbours in the atlas. Colour is
// averaged weighted by alpha and alpha plainly, which blended over what lies
// behind gives the average of the full picture blended there.
#include <cstdint>
#include <vector>

#include "engine/render.h"

namespace platform {

struct TileLevels {
  std::uint32_t pictures = 0;  // atlas pictures, counted row by row from the top left
  std::uint32_t width = 0;     // of a full picture
  std::uint32_t height = 0;
  // halvings[k]: every picture at (width >> (k + 1)) x (height >> (k + 1)),
  // one after another, RGBA rows top first.
  std::vector<std::vector<std::uint8_t>> halvings;
};

// Halves the pictures as long as both sides stay whole. None when the
// picture size or the spacing is not a whole number of pixels.
TileLevels tile_levels(const engine::Image& atlas, engine::Vec2 tile, engine::Vec2 spacing);

// How many times to halve the pictures so that their pixel is nearest one
// screen pixel, as far as the halvings go: none up to 1.41 picture pixels
// per screen pixel, one up to 2.83, and so on (the far view picks its zoom
// the same way).
std::uint32_t tile_level(float picture_pixels_per_screen_pixel, std::uint32_t halvings);

}  // namespace platform
