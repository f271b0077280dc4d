#pragma once
// Pictures laid flat in the 2D world beneath every tilemap, made by the
// program rather than loaded as assets (the viewer's far view of the world).
// The renderer keeps a copy of each picture under a key of the owner's
// choosing; the owner tells it about new, changed and dropped pictures
// through two queues and lists what to draw in each frame:
//
//   layer.uploads.push_back({key, std::move(image)});  // new or changed
//   layer.release(key);                                // no longer needed
//   layer.placements.push_back({key, left, bottom, right, top});
//
// The renderer empties both queues in every frame it draws. Without one
// (headless runs) they wait, and a released picture that was never taken
// simply leaves the queue, so the queues hold no more than the owner keeps.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/render.h"

namespace engine {

struct ImageUpload {
  std::uint64_t key = 0;
  Image image;
};

// Where a picture is drawn this frame, in world units, its top row at max_y.
struct ImagePlacement {
  std::uint64_t key = 0;
  float min_x = 0.0f;
  float min_y = 0.0f;
  float max_x = 0.0f;
  float max_y = 0.0f;
};

struct ImageLayer {
  std::vector<ImageUpload> uploads;
  std::vector<std::uint64_t> releases;
  std::vector<ImagePlacement> placements;  // drawn in order, later ones on top
  // Set by the renderer once it has taken the queues: from then on a picture
  // may be in its hands and a release must reach it.
  bool taken = false;

  void release(std::uint64_t key) {
    std::erase_if(uploads, [key](const ImageUpload& u) { return u.key == key; });
    if (taken) releases.push_back(key);
  }
};

}  // namespace engine
