/*
 * Mirrors the world's ImageLayer resource in GL textures and draws its placements as quads. Each
 * frame prepare() first applies the releases and uploads to the texture map, then turns the
 * placements into a list of quads and compares it with the list last drawn. draw() makes that list
 * the drawn one and issues the calls, so each draw() needs its own prepare() before it.
 */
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
  // The sampler is set once to unit 0, which matches the GL_TEXTURE0 made active for uploads and
  // drawing.
  glUniform1i(glGetUniformLocation(program_, "u_picture"), 0);
  glGenVertexArrays(1, &vao_);
}

ImageLayerRenderer::~ImageLayerRenderer() {
  for (const auto& [key, picture] : textures_) glDeleteTextures(1, &picture.texture);
  glDeleteVertexArrays(1, &vao_);
  glDeleteProgram(program_);
}

bool ImageLayerRenderer::prepare(engine::World& world, const WorldView* view) {
  next_.quads.clear();
  next_.clip_from_world = view ? view->clip_from_world : Mat4{};
  if (world.has_resource<engine::ImageLayer>()) {
    engine::ImageLayer& layer = world.resource<engine::ImageLayer>();
    layer.taken = true;
    for (const std::uint64_t key : layer.releases) {
      // Releases run before uploads, so a key in both queues ends up with a fresh texture.
      if (const auto it = textures_.find(key); it != textures_.end()) {
        glDeleteTextures(1, &it->second.texture);
        textures_.erase(it);
      }
    }
    layer.releases.clear();
    if (!layer.uploads.empty()) glActiveTexture(GL_TEXTURE0);
    for (engine::ImageUpload& upload : layer.uploads) {
      const engine::Image& image = upload.image;
      // Skips a picture whose bytes do not match its size, such as 2 x 2 without exactly 16 bytes;
      // a texture already under the key stays as it was.
      if (image.rgba.size() != std::size_t{image.width} * image.height * 4) continue;
      Picture& picture = textures_[upload.key];
      if (picture.texture == 0) picture.texture = create_nearest_texture();
      // The texture name survives a second upload, so with unchanged placements only this stamp
      // makes the quad lists compare unequal.
      picture.content = ++stamp_;
      glBindTexture(GL_TEXTURE_2D, picture.texture);
      glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(image.width), static_cast<GLsizei>(image.height), 0,
                   GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
    }
    layer.uploads.clear();
    if (view) {
      for (const engine::ImagePlacement& p : layer.placements) {
        const auto it = textures_.find(p.key);
        // A placement whose key has no texture is left out of the list.
        if (it == textures_.end()) continue;
        next_.quads.push_back(Quad{it->second.texture, it->second.content, p.min_x, p.min_y, p.max_x, p.max_y});
      }
    }
  }
  return !(next_ == drawn_);
}

void ImageLayerRenderer::draw() {
  // Swapping keeps both vectors' storage for reuse; next_ then holds the older list until
  // prepare() clears it.
  std::swap(next_, drawn_);
  if (drawn_.quads.empty()) return;
  glUseProgram(program_);
  glUniformMatrix4fv(u_clip_from_world_, 1, GL_FALSE, drawn_.clip_from_world.data());
  glActiveTexture(GL_TEXTURE0);
  glBindVertexArray(vao_);
  for (const Quad& q : drawn_.quads) {
    glBindTexture(GL_TEXTURE_2D, q.texture);
    glUniform4f(u_rect_, q.min_x, q.min_y, q.max_x, q.max_y);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  }
  glBindVertexArray(0);
}

}  // namespace platform
