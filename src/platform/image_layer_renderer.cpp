#include "platform/image_layer_renderer.h"

#include "engine/image_layer.h"

namespace platform {

namespace {

// A quad from the vertex number alone: no vertex buffer.
constexpr const char* vertex_source = R"(#version 330 core
uniform mat4 u_clip_from_world;
uniform vec4 u_rect;
out vec2 v_uv;
void main() {
  vec2 corner = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1));
  gl_Position = u_clip_from_world * vec4(mix(u_rect.xy, u_rect.zw, corner), 0.0, 1.0);
  // The picture's first row is its top.
  v_uv = vec2(corner.x, 1.0 - corner.y);
}
)";

constexpr const char* fragment_source = R"(#version 330 core
uniform sampler2D u_picture;
in vec2 v_uv;
out vec4 o_color;
void main() { o_color = texture(u_picture, v_uv); }
)";

}  // namespace

ImageLayerRenderer::ImageLayerRenderer() {
  program_ = link_program("image layer", vertex_source, fragment_source);
  u_clip_from_world_ = glGetUniformLocation(program_, "u_clip_from_world");
  u_rect_ = glGetUniformLocation(program_, "u_rect");
  glUseProgram(program_);
  glUniform1i(glGetUniformLocation(program_, "u_picture"), 0);
  glGenVertexArrays(1, &vao_);
}

ImageLayerRenderer::~ImageLayerRenderer() {
  for (const auto& [key, texture] : textures_) glDeleteTextures(1, &texture);
  glDeleteVertexArrays(1, &vao_);
  glDeleteProgram(program_);
}

void ImageLayerRenderer::render(engine::World& world, const WorldView* view) {
  if (!world.has_resource<engine::ImageLayer>()) return;
  engine::ImageLayer& layer = world.resource<engine::ImageLayer>();
  layer.taken = true;
  for (const std::uint64_t key : layer.releases) {
    if (const auto it = textures_.find(key); it != textures_.end()) {
      glDeleteTextures(1, &it->second);
      textures_.erase(it);
    }
  }
  layer.releases.clear();
  glActiveTexture(GL_TEXTURE0);
  for (engine::ImageUpload& upload : layer.uploads) {
    const engine::Image& image = upload.image;
    if (image.rgba.size() != std::size_t{image.width} * image.height * 4) continue;
    GLuint& texture = textures_[upload.key];
    if (texture == 0) texture = create_nearest_texture();
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(image.width), static_cast<GLsizei>(image.height), 0,
                 GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
  }
  layer.uploads.clear();

  if (!view || layer.placements.empty()) return;
  glUseProgram(program_);
  glUniformMatrix4fv(u_clip_from_world_, 1, GL_FALSE, view->clip_from_world.data());
  glBindVertexArray(vao_);
  for (const engine::ImagePlacement& p : layer.placements) {
    const auto it = textures_.find(p.key);
    if (it == textures_.end()) continue;
    glBindTexture(GL_TEXTURE_2D, it->second);
    glUniform4f(u_rect_, p.min_x, p.min_y, p.max_x, p.max_y);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  }
  glBindVertexArray(0);
}

}  // namespace platform
