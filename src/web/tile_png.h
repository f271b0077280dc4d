#pragma once
// The one place a map tile becomes PNG bytes, for the server and the static
// export alike, so that the encoder can change without touching either.
//
//   const std::string png = encode_tile_png(tiler.make(address, builds));
#include <string>

#include "engine/render.h"

// An opaque RGBA image as an 8-bit RGB PNG (alpha is dropped: map tiles are
// opaque), compressed for speed rather than size. The same pixels always give
// the same bytes.
std::string encode_tile_png(const engine::Image& image);
