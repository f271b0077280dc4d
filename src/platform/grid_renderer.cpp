#include "platform/grid_renderer.h"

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

}  // namespace

float grid_phase(double camera, double offset, double spacing) {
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
  glGenVertexArrays(1, &vao_);
}

GridRenderer::~GridRenderer() {
  glDeleteVertexArrays(1, &vao_);
  glDeleteProgram(program_);
}

bool GridRenderer::prepare(engine::World& world, const WorldView* view, float camera_x, float camera_y,
                           int drawable_width, int drawable_height) {
  drawn_ = 0;
  next_ = Lines{};
  const auto changed = [&] { return !(next_ == drawn_lines_); };
  if (!view || !world.has_resource<engine::GridLines>()) return changed();
  const engine::GridLines* grid = &world.resource<engine::GridLines>();
  if (!grid->visible || drawable_width <= 0 || drawable_height <= 0) return changed();
  const float half_x = 0.5f * (view->visible.max_x - view->visible.min_x);
  const float half_y = 0.5f * (view->visible.max_y - view->visible.min_y);
  // World units per drawable pixel: lines stay one pixel wide at any zoom.
  const float pixel_x = 2.0f * half_x / static_cast<float>(drawable_width);
  const float pixel_y = 2.0f * half_y / static_cast<float>(drawable_height);
  if (!(grid->spacing.x >= grid_min_gap_pixels * pixel_x) || !(grid->spacing.y >= grid_min_gap_pixels * pixel_y)) {
    return changed();
  }
  next_.shown = true;
  next_.half = {half_x, half_y};
  next_.phase = {grid_phase(camera_x, grid->offset.x, grid->spacing.x),
                 grid_phase(camera_y, grid->offset.y, grid->spacing.y)};
  next_.spacing = grid->spacing;
  next_.pixel = {pixel_x, pixel_y};
  next_.color = grid->color;
  return changed();
}

void GridRenderer::draw() {
  drawn_lines_ = next_;
  drawn_ = 0;
  if (!next_.shown) return;
  glUseProgram(program_);
  glUniform2f(u_half_, next_.half.x, next_.half.y);
  glUniform2f(u_phase_, next_.phase.x, next_.phase.y);
  glUniform2f(u_spacing_, next_.spacing.x, next_.spacing.y);
  glUniform2f(u_pixel_, next_.pixel.x, next_.pixel.y);
  glUniform4f(u_color_, next_.color.r, next_.color.g, next_.color.b, next_.color.a);
  glBindVertexArray(vao_);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  glBindVertexArray(0);
  drawn_ = 1;
}

}  // namespace platform
