#pragma once
// One frame of the picture: the background, the world through the first 2D
// camera, the grid lines over it, then the UI text on top.
//
// Each part first lists what it would draw from the world as it stands
// (render_if_changed() compares those lists with the ones last drawn) and
// then draws its list. The lists are the whole input of the drawing, so a
// new part is only drawn through a list and cannot show something its list
// does not hold:
//
//   if (renderer.render_if_changed(world, assets, viewport)) window.present();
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
  friend bool operator==(const Viewport&, const Viewport&) = default;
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

  // Draws the picture.
  void render(engine::World& world, const engine::AssetServer& assets, const Viewport& viewport);
  // Does the same bookkeeping (uploads, freeing what left the world) but
  // draws only when the picture would differ from the one last drawn;
  // returns whether it drew. A frame without drawing issues no GL call.
  bool render_if_changed(engine::World& world, const engine::AssetServer& assets, const Viewport& viewport);
  // The picture last drawn is gone (the window was exposed, or the caller
  // wants it in the back buffer): the next render_if_changed() draws.
  void invalidate() { drawn_any_ = false; }

  RenderStats stats() const { return RenderStats{tilemaps_.stats(), text_.stats(), grid_.drawn()}; }

 private:
  ImageLayerRenderer images_;
  TilemapRenderer tilemaps_;
  GridRenderer grid_;
  TextRenderer text_;
  Viewport viewport_;  // of the last prepare()
  Viewport drawn_viewport_;
  bool drawn_any_ = false;

  // True when the picture differs from the one last drawn.
  bool prepare(engine::World& world, const engine::AssetServer& assets, const Viewport& viewport);
  void draw();
};

}  // namespace platform
