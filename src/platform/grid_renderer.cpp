/*
 * Draws the world boxes and then the grid lines over them, in at most two draw calls. prepare
 * works out on the CPU what the next frame needs, into next_ and next_boxes_, and compares it with
 * what was last drawn. draw sends that to OpenGL and records it as drawn, so it must follow a
 * prepare. A prepare without a draw leaves the record alone, and the difference is reported again
 * next time.
 */
#include "platform/grid_renderer.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// Positions are taken relative to the camera and folded by the spacing on
// the CPU in double precision: far out in camera space a float holds no
// fraction of a pixel any more.
constexpr const char* vertex_source = R"(#version 330 core
uniform vec2 u_half;
out vec2 v_from_camera;

void main() {
  vec2 corner = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1)) * 2.0 - 1.0;
  v_from_camera = corner * u_half;
  gl_Position = vec4(corner, 0.0, 1.0);
}
)";

// A pixel is on a line when the line lies in [centre - half a pixel,
// centre + half a pixel): exactly one pixel column or row per line.
constexpr const char* fragment_source = R"(#version 330 core
uniform vec2 u_phase;
uniform vec2 u_spacing;
uniform vec2 u_pixel;
uniform vec4 u_color;
in vec2 v_from_camera;
out vec4 o_color;

void main() {
  vec2 along = mod(v_from_camera + u_phase + 0.5 * u_pixel, u_spacing);
  if (along.x >= u_pixel.x && along.y >= u_pixel.y) discard;
  o_color = u_color;
}
)";

// Boxes come as triangles already in clip space, one colour per vertex.
constexpr const char* box_vertex_source = R"(#version 330 core
layout(location = 0) in vec2 a_position;
layout(location = 1) in vec4 a_color;
out vec4 v_color;

void main() {
  v_color = a_color;
  gl_Position = vec4(a_position, 0.0, 1.0);
}
)";

constexpr const char* box_fragment_source = R"(#version 330 core
in vec4 v_color;
out vec4 o_color;

void main() { o_color = v_color; }
)";

void push_quad(std::vector<float>& out, float x0, float y0, float x1, float y1, const engine::Color& c) {
  // Two triangles sharing the diagonal from (x0, y0) to (x1, y1). Each vertex is six floats,
  // position then colour, as the attribute setup in the constructor expects.
  const float corners[6][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y0}, {x1, y1}, {x0, y1}};
  for (const auto& p : corners) out.insert(out.end(), {p[0], p[1], c.r, c.g, c.b, c.a});
}

}  // namespace

float grid_phase(double camera, double offset, double spacing) {
  // fmod keeps the sign of its first argument: with spacing 16, a difference of 35 gives 3, but -5
  // gives -5 and needs the spacing added to become 11. The spacing must be above zero, which
  // prepare checks before calling.
  const double phase = std::fmod(camera - offset, spacing);
  return static_cast<float>(phase < 0.0 ? phase + spacing : phase);
}

GridRenderer::GridRenderer() {
  program_ = link_program("grid", vertex_source, fragment_source);
  u_half_ = glGetUniformLocation(program_, "u_half");
  u_phase_ = glGetUniformLocation(program_, "u_phase");
  u_spacing_ = glGetUniformLocation(program_, "u_spacing");
  u_pixel_ = glGetUniformLocation(program_, "u_pixel");
  u_color_ = glGetUniformLocation(program_, "u_color");
  // This vertex array stays empty, as the grid's shader makes its corners from gl_VertexID, but a
  // core profile cannot draw without one bound.
  glGenVertexArrays(1, &vao_);

  box_program_ = link_program("boxes", box_vertex_source, box_fragment_source);
  glGenVertexArrays(1, &box_vao_);
  glGenBuffers(1, &box_vbo_);
  // Bound first so that it records the attribute setup. A vertex is 24 bytes, with the colour
  // starting at byte 8.
  glBindVertexArray(box_vao_);
  glBindBuffer(GL_ARRAY_BUFFER, box_vbo_);
  constexpr GLsizei stride = 6 * sizeof(float);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, nullptr);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(2 * sizeof(float)));
  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
}

GridRenderer::~GridRenderer() {
  glDeleteBuffers(1, &box_vbo_);
  glDeleteVertexArrays(1, &box_vao_);
  glDeleteProgram(box_program_);
  glDeleteVertexArrays(1, &vao_);
  glDeleteProgram(program_);
}

void GridRenderer::prepare_boxes(engine::World& world, const WorldView& view, float camera_x, float camera_y,
                                 float pixel_x, float pixel_y) {
  if (!world.has_resource<engine::WorldBoxes>()) return;
  const engine::WorldBoxes& boxes = world.resource<engine::WorldBoxes>();
  const float half_x = 0.5f * (view.visible.max_x - view.visible.min_x);
  const float half_y = 0.5f * (view.visible.max_y - view.visible.min_y);
  // Relative to the camera before scaling: far out in camera space the
  // coordinates themselves hold no fraction of a pixel.
  const auto clip_x = [&](float x) { return (x - camera_x) / half_x; };
  // The view's edges come out at -1 and 1: with the camera at 150 and half the view 50, 175
  // becomes 0.5.
  const auto clip_y = [&](float y) { return (y - camera_y) / half_y; };
  for (const engine::WorldBox& box : boxes.boxes) {
    if (box.max.x <= view.visible.min_x || box.min.x >= view.visible.max_x || box.max.y <= view.visible.min_y ||
        box.min.y >= view.visible.max_y) {
      continue;
    }
    const float x0 = clip_x(box.min.x);
    const float x1 = clip_x(box.max.x);
    const float y0 = clip_y(box.min.y);
    const float y1 = clip_y(box.max.y);
    if (box.fill.a > 0.0f) push_quad(next_boxes_, x0, y0, x1, y1, box.fill);
    if (box.edge.a > 0.0f) {
      // The border in clip units, where the view is 2 wide: with 200 pixels for 100 world units, 2
      // pixels make 2 * 0.5 / 50 = 0.02. Half the box is the limit, so on a tiny box opposite
      // strips meet instead of crossing.
      const float bx = std::min(boxes.border_pixels * pixel_x / half_x, 0.5f * (x1 - x0));
      const float by = std::min(boxes.border_pixels * pixel_y / half_y, 0.5f * (y1 - y0));
      push_quad(next_boxes_, x0, y0, x1, y0 + by, box.edge);
      push_quad(next_boxes_, x0, y1 - by, x1, y1, box.edge);
      // The side strips fit between the other two, so a translucent edge is not laid twice over
      // the corners.
      push_quad(next_boxes_, x0, y0 + by, x0 + bx, y1 - by, box.edge);
      push_quad(next_boxes_, x1 - bx, y0 + by, x1, y1 - by, box.edge);
    }
  }
}

bool GridRenderer::prepare(engine::World& world, const WorldView* view, float camera_x, float camera_y,
                           int drawable_width, int drawable_height) {
  drawn_ = 0;
  // Starting from empty makes each early return below describe a frame without lines, and
  // changed() is then true if lines were drawn before.
  next_ = Lines{};
  next_boxes_.clear();
  const auto changed = [&] { return !(next_ == drawn_lines_) || next_boxes_ != drawn_boxes_; };
  if (view && drawable_width > 0 && drawable_height > 0) {
    const float width = view->visible.max_x - view->visible.min_x;
    const float height = view->visible.max_y - view->visible.min_y;
    prepare_boxes(world, *view, camera_x, camera_y, width / static_cast<float>(drawable_width),
                  height / static_cast<float>(drawable_height));
  }
  if (!view || !world.has_resource<engine::GridLines>()) return changed();
  const engine::GridLines* grid = &world.resource<engine::GridLines>();
  if (!grid->visible || drawable_width <= 0 || drawable_height <= 0) return changed();
  const float half_x = 0.5f * (view->visible.max_x - view->visible.min_x);
  const float half_y = 0.5f * (view->visible.max_y - view->visible.min_y);
  // World units per drawable pixel: lines stay one pixel wide at any zoom.
  const float pixel_x = 2.0f * half_x / static_cast<float>(drawable_width);
  const float pixel_y = 2.0f * half_y / static_cast<float>(drawable_height);
  // Written as a negated >= so that a NaN spacing is refused too. At 2 world units per pixel a
  // spacing of 8 passes, while 7 on either axis hides all the lines.
  if (!(grid->spacing.x >= grid_min_gap_pixels * pixel_x) || !(grid->spacing.y >= grid_min_gap_pixels * pixel_y)) {
    return changed();
  }
  next_.shown = true;
  next_.half = {half_x, half_y};
  // A camera move of exactly one spacing gives the same phase, so the lines alone then ask for no
  // new drawing.
  next_.phase = {grid_phase(camera_x, grid->offset.x, grid->spacing.x),
                 grid_phase(camera_y, grid->offset.y, grid->spacing.y)};
  next_.spacing = grid->spacing;
  next_.pixel = {pixel_x, pixel_y};
  next_.color = grid->color;
  return changed();
}

void GridRenderer::draw() {
  // Recorded even when nothing is drawn, since the next prepare compares against it.
  drawn_lines_ = next_;
  drawn_boxes_ = next_boxes_;
  drawn_ = 0;
  if (!next_boxes_.empty()) {
    glUseProgram(box_program_);
    glBindVertexArray(box_vao_);
    glBindBuffer(GL_ARRAY_BUFFER, box_vbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(next_boxes_.size() * sizeof(float)), next_boxes_.data(),
                 GL_STREAM_DRAW);
    // A box with both fill and edge is five quads: 180 floats, 30 vertices.
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(next_boxes_.size() / 6));
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindVertexArray(0);
    drawn_ += 1;
  }
  if (!next_.shown) return;
  glUseProgram(program_);
  glUniform2f(u_half_, next_.half.x, next_.half.y);
  glUniform2f(u_phase_, next_.phase.x, next_.phase.y);
  glUniform2f(u_spacing_, next_.spacing.x, next_.spacing.y);
  glUniform2f(u_pixel_, next_.pixel.x, next_.pixel.y);
  glUniform4f(u_color_, next_.color.r, next_.color.g, next_.color.b, next_.color.a);
  glBindVertexArray(vao_);
  // Vertex numbers 0 to 3 become the corners (-1,-1), (1,-1), (-1,1) and (1,1), a strip that
  // covers the whole view.
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  glBindVertexArray(0);
  drawn_ += 1;
}

}  // namespace platform
