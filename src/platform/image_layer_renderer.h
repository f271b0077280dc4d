#pragma once
// Draws the image layer (engine/image_layer.h) beneath the tilemaps: keeps
// one texture per key, taking the layer's uploads and releases each frame,
// and draws each placement as one textured quad, sampled nearest-neighbour.
// prepare() takes the queues and lists the quads; draw() draws that list.
#include <cstdint>
#include <unordered_map>
#include <vector>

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

  // Takes the layer's queues and lists the quads `view` shows: none without
  // an ImageLayer resource or a view. True when the list differs from the
  // one last drawn, a picture uploaded again under its key included.
  bool prepare(engine::World& world, const WorldView* view);
  void draw();
  void render(engine::World& world, const WorldView* view) {
    prepare(world, view);
    draw();
  }

  std::size_t textures() const { return textures_.size(); }

 private:
  struct Picture {
    GLuint texture = 0;
    std::uint64_t content = 0;  // the stamp of its last upload
  };
  struct Quad {
    GLuint texture;
    std::uint64_t content;
    float min_x, min_y, max_x, max_y;
    friend bool operator==(const Quad&, const Quad&) = default;
  };
  struct DrawList {
    Mat4 clip_from_world{};
    std::vector<Quad> quads;
    friend bool operator==(const DrawList&, const DrawList&) = default;
  };

  GLuint program_ = 0;
  GLuint vao_ = 0;
  GLint u_clip_from_world_ = -1;
  GLint u_rect_ = -1;
  std::unordered_map<std::uint64_t, Picture> textures_;
  std::uint64_t stamp_ = 0;
  // What prepare() found and what draw() drew last, swapped by draw().
  DrawList next_;
  DrawList drawn_;
};

}  // namespace platform
