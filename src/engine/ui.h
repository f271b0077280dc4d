#pragma once
// Screen furniture beyond a bare text at the corner: where a UI text sits and
// what lies behind it, and a grid of lines over the world.
//
//   commands.spawn(Text{...}, UiNode{.top = 4, .below = overlay, .backdrop = {0, 0, 0, 0.6f}, .padding = 6});
//   world.resource<GridLines>().visible = true;
#include <vector>

#include "engine/entity.h"
#include "engine/render.h"

namespace engine {

// Places a Text entity; a text without one starts at the window's top-left
// corner. With `below` set, the text starts `top` pixels under the bottom of
// that entity's text (or `top` pixels under the window's top while that one
// shows nothing), so it moves with the other text's height.
struct UiNode {
  float left = 0.0f;
  float top = 0.0f;
  Entity below = null_entity;
  // Filled behind the text, `padding` pixels beyond it on every side, while
  // the text shows anything.
  Color backdrop{0.0f, 0.0f, 0.0f, 0.0f};
  float padding = 0.0f;
};

// A resource: lines over the world at x = offset.x + k spacing.x and
// y = offset.y + k spacing.y (world units, any whole k), one screen pixel
// wide at every zoom, above the tilemaps and below the UI. Lines closer than
// a few pixels on screen would only grey the picture and are left out.
struct GridLines {
  bool visible = false;
  Vec2 spacing{256.0f, 256.0f};
  Vec2 offset{0.0f, 0.0f};
  Color color{1.0f, 1.0f, 1.0f, 0.35f};
};

// A resource: rectangles over the world (world units), above the grid lines
// and below the UI, each filled with `fill` and edged on its inside with a
// border `border_pixels` screen pixels wide in `edge`; a transparent colour
// draws nothing.
struct WorldBox {
  Vec2 min;
  Vec2 max;
  Color fill{0.0f, 0.0f, 0.0f, 0.0f};
  Color edge{0.0f, 0.0f, 0.0f, 0.0f};
  friend bool operator==(const WorldBox&, const WorldBox&) = default;
};
struct WorldBoxes {
  std::vector<WorldBox> boxes;
  float border_pixels = 2.0f;
};

}  // namespace engine
