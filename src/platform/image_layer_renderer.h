#pragma once
// Draws the image layer (engine/image_layer.h) beneath the tilemaps: keeps
// one texture per key, taking the layer's uploads and releases each frame,
// and draws each placement as one textured quad, sampled nearest-neighbour.
#include <cstdint>
#include <unordered_map>

#include "engine/world.h"
#include "platform/gl.h"
#include "platform/view.h"

namespace platform {

class ImageLayerRenderer {
 public:
  // Needs a current OpenGL 3.3 context for its whole life.
  ImageLayerRenderer();
  ~ImageLayerRenderer();
  ImageLayerRenderer(const ImageLayerRenderer&) = delete;
  ImageLayerRenderer& operator=(const ImageLayerRenderer&) = delete;

  // Does nothing without an ImageLayer resource; draws nothing without a view.
  void render(engine::World& world, const WorldView* view);

  std::size_t textures() const { return textures_.size(); }

 private:
  GLuint program_ = 0;
  GLuint vao_ = 0;
  GLint u_clip_from_world_ = -1;
  GLint u_rect_ = -1;
  std::unordered_map<std::uint64_t, GLuint> textures_;
};

}  // namespace platform
