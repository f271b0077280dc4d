#pragma once
// One frame of the picture: the background, the world through the first 2D
// camera, the grid lines over it, then the UI text on top.
#include "engine/assets.h"
#include "engine/world.h"
#include "platform/grid_renderer.h"
#include "platform/image_layer_renderer.h"
#include "platform/text_renderer.h"
#include "platform/tilemap_renderer.h"

namespace platform {

struct Viewport {
  // The window in logical pixels: the unit of the camera and of the UI.
  float width = 0.0f;
  float height = 0.0f;
  // The framebuffer behind it, larger on high-density displays.
  int drawable_width = 0;
  int drawable_height = 0;
};

struct RenderStats {
  TilemapStats tilemaps;
  TextStats text;
  std::uint32_t grid = 0;  // draw calls of the grid lines in the last frame
};

class Renderer {
 public:
  // Needs a current OpenGL 3.3 context for its whole life.
  Renderer() = default;

  void render(engine::World& world, const engine::AssetServer& assets, const Viewport& viewport);

  RenderStats stats() const { return RenderStats{tilemaps_.stats(), text_.stats(), grid_.drawn()}; }

 private:
  ImageLayerRenderer images_;
  TilemapRenderer tilemaps_;
  GridRenderer grid_;
  TextRenderer text_;
};

}  // namespace platform
