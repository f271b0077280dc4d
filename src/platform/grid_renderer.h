#pragma once
// Draws the GridLines resource over the world: one quad over the view and
// one draw call, the lines found per pixel, so their count costs nothing.
// Beneath the lines, the WorldBoxes resource in one more draw call.
#include <cstdint>
#include <vector>

#include "engine/ui.h"
#include "engine/world.h"
#include "platform/gl.h"
#include "platform/view.h"

namespace platform {

// Lines closer together than this many screen pixels are not drawn.
inline constexpr float grid_min_gap_pixels = 4.0f;

// Where the lines fall relative to the view: the offset of the first line
// below or left of the camera, in world units (0 <= phase < spacing).
float grid_phase(double camera, double offset, double spacing);

class GridRenderer {
 public:
  // Needs a current OpenGL 3.3 context for its whole life.
  GridRenderer();
  ~GridRenderer();
  GridRenderer(const GridRenderer&) = delete;
  GridRenderer& operator=(const GridRenderer&) = delete;

  // Works out the lines the view shows (camera_x and camera_y: its centre in
  // world units); true when they differ from the ones last drawn.
  bool prepare(engine::World& world, const WorldView* view, float camera_x, float camera_y, int drawable_width,
               int drawable_height);
  void draw();
  void render(engine::World& world, const WorldView& view, float camera_x, float camera_y, int drawable_width,
              int drawable_height) {
    prepare(world, &view, camera_x, camera_y, drawable_width, drawable_height);
    draw();
  }

  std::uint32_t drawn() const { return drawn_; }  // draw calls of the last frame

 private:
  // The boxes in view as clip-space triangles, into next_boxes_.
  void prepare_boxes(engine::World& world, const WorldView& view, float camera_x, float camera_y, float pixel_x,
                     float pixel_y);

  // The shader's inputs; all zero while no lines show.
  struct Lines {
    bool shown = false;
    engine::Vec2 half;
    engine::Vec2 phase;
    engine::Vec2 spacing;
    engine::Vec2 pixel;
    engine::Color color{0.0f, 0.0f, 0.0f, 0.0f};
    friend bool operator==(const Lines&, const Lines&) = default;
  };

  GLuint program_ = 0;
  GLuint vao_ = 0;
  GLint u_half_ = -1;
  GLint u_phase_ = -1;
  GLint u_spacing_ = -1;
  GLint u_pixel_ = -1;
  GLint u_color_ = -1;
  std::uint32_t drawn_ = 0;
  Lines next_;
  Lines drawn_lines_;
  GLuint box_program_ = 0;
  GLuint box_vao_ = 0;
  GLuint box_vbo_ = 0;
  std::vector<float> next_boxes_;  // x, y, r, g, b, a per vertex
  std::vector<float> drawn_boxes_;
};

}  // namespace platform
