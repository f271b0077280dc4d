/*
 * Draws tilemaps with one vertex buffer and one draw call per map. prepare() walks the world,
 * uploads maps whose tiles changed, loads atlas textures, lists the visible maps from back to
 * front and frees what no map used this frame. draw() swaps that list into drawn_ and draws it, so
 * the next prepare() can tell whether the picture would change. Each draw() therefore needs a
 * prepare() before it. Buffers and textures are kept alive by frame marks, and a growing stamp
 * tells new contents from old ones even where a GL name stays the same.
 */
#include "platform/tilemap_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>

#include "engine/query.h"
#include "platform/tile_levels.h"

namespace platform {

namespace {

// Four vertices per tile, all carrying the tile; the corner bits say which
// corner of its quad each one is.
constexpr const char* vertex_source = R"(#version 330 core
layout(location = 0) in vec2 a_tile;
layout(location = 1) in uint a_texture_index;
layout(location = 2) in uint a_corner_and_flip;
layout(location = 3) in vec4 a_color;

uniform mat4 u_clip_from_world;
uniform vec3 u_origin;
uniform vec2 u_scale;
uniform vec2 u_grid;
uniform vec2 u_tile;
uniform vec2 u_spacing;
uniform uint u_columns;
uniform uint u_pictures;

flat out vec2 v_picture;
flat out uint v_index;
out vec2 v_texel;
flat out vec4 v_color;

void main() {
  if (a_texture_index >= u_pictures) {
    // No such picture in the atlas: a quad of zero area draws nothing.
    gl_Position = vec4(0.0, 0.0, 0.0, 1.0);
    v_picture = vec2(0.0);
    v_index = 0u;
    v_texel = vec2(0.0);
    v_color = vec4(0.0);
    return;
  }
  uint corner_bits = a_corner_and_flip >> 3;
  uint flip = a_corner_and_flip & 7u;
  vec2 corner = vec2(float(corner_bits & 1u), float(corner_bits >> 1));
  vec2 local = a_tile * u_grid + (corner - 0.5) * u_tile;
  gl_Position = u_clip_from_world * vec4(u_origin.xy + local * u_scale, u_origin.z, 1.0);

  // Inside the picture, y runs down from its top-left texel.
  vec2 inside = vec2(corner.x, 1.0 - corner.y);
  if ((flip & 4u) != 0u) inside = inside.yx;
  if ((flip & 1u) != 0u) inside.x = 1.0 - inside.x;
  if ((flip & 2u) != 0u) inside.y = 1.0 - inside.y;
  v_texel = inside * u_tile;
  uvec2 cell = uvec2(a_texture_index % u_columns, a_texture_index / u_columns);
  v_picture = vec2(cell) * (u_tile + u_spacing);
  v_index = a_texture_index;
  v_color = a_color;
}
)";

// texelFetch is nearest-neighbour by nature; clamping inside the picture keeps
// a neighbouring picture from bleeding in at the quad's far edges.
constexpr const char* fragment_source = R"(#version 330 core
uniform sampler2D u_atlas;
uniform float u_alpha_cutoff;
uniform vec2 u_tile;

flat in vec2 v_picture;
flat in uint v_index;
in vec2 v_texel;
flat in vec4 v_color;
out vec4 o_color;

void main() {
  vec2 inside = clamp(v_texel, vec2(0.0), u_tile - vec2(0.001));
  vec4 color = texelFetch(u_atlas, ivec2(floor(v_picture + inside)), 0) * v_color;
  if (color.a < u_alpha_cutoff) discard;
  o_color = color;
}
)";

// Tiles drawn smaller than their pictures: the same, from the halved pictures
// (one layer each, level k halved k + 1 times) whose pixel is nearest a
// screen pixel, as the far view does with its averaged map tiles. A program
// of its own keeps the full-size path as cheap as ever on a software
// rasteriser.
constexpr const char* halved_fragment_source = R"(#version 330 core
uniform sampler2DArray u_halved;
uniform int u_level;
uniform float u_alpha_cutoff;
uniform vec2 u_tile;

flat in vec2 v_picture;
flat in uint v_index;
in vec2 v_texel;
flat in vec4 v_color;
out vec4 o_color;

void main() {
  vec2 inside = clamp(v_texel, vec2(0.0), u_tile - vec2(0.001));
  ivec3 at = ivec3(ivec2(floor(inside)) >> u_level, int(v_index));
  vec4 color = texelFetch(u_halved, at, u_level - 1) * v_color;
  if (color.a < u_alpha_cutoff) discard;
  o_color = color;
}
)";

}  // namespace

// Serves both fragment shaders. A uniform that a program lacks gets location -1, and OpenGL
// silently ignores values set there, so u_level, u_atlas and u_halved need no special case.
TilemapRenderer::TileProgram TilemapRenderer::link_tile_program(const char* name, const char* fragment) {
  TilemapRenderer::TileProgram p;
  p.program = link_program(name, vertex_source, fragment);
  p.u_clip_from_world = glGetUniformLocation(p.program, "u_clip_from_world");
  p.u_origin = glGetUniformLocation(p.program, "u_origin");
  p.u_scale = glGetUniformLocation(p.program, "u_scale");
  p.u_grid = glGetUniformLocation(p.program, "u_grid");
  p.u_tile = glGetUniformLocation(p.program, "u_tile");
  p.u_spacing = glGetUniformLocation(p.program, "u_spacing");
  p.u_columns = glGetUniformLocation(p.program, "u_columns");
  p.u_pictures = glGetUniformLocation(p.program, "u_pictures");
  p.u_level = glGetUniformLocation(p.program, "u_level");
  // glUniform calls act on the program in use, so it has to be current before the constants are
  // set. The texture units and the cutoff are set just this once.
  glUseProgram(p.program);
  glUniform1i(glGetUniformLocation(p.program, "u_atlas"), 0);
  glUniform1i(glGetUniformLocation(p.program, "u_halved"), 1);
  glUniform1f(glGetUniformLocation(p.program, "u_alpha_cutoff"), engine::alpha_cutoff);
  return p;
}

TilemapRenderer::TilemapRenderer() {
  full_ = link_tile_program("tilemap", fragment_source);
  halved_ = link_tile_program("small tilemap", halved_fragment_source);
  max_texture_side_ = max_texture_side();
  glGetIntegerv(GL_MAX_ARRAY_TEXTURE_LAYERS, &max_layers_);
  // The name must exist before gpu_for() records it in a vertex array; reserve_quads() fills the
  // buffer later.
  glGenBuffers(1, &quad_indices_);
}

TilemapRenderer::~TilemapRenderer() {
  for (GpuTilemap& gpu : gpu_) {
    glDeleteVertexArrays(1, &gpu.vao);
    glDeleteBuffers(1, &gpu.buffer);
  }
  for (AtlasTexture& atlas : atlases_) free_atlas(atlas);
  glDeleteBuffers(1, &quad_indices_);
  glDeleteProgram(full_.program);
  glDeleteProgram(halved_.program);
}

// Finds the buffers of a tilemap through slot_of_, which maps an entity index to a position in
// gpu_, with UINT32_MAX for none. Sets `fresh` when the caller has to upload the tiles. The
// reference holds only until gpu_ grows or shrinks.
TilemapRenderer::GpuTilemap& TilemapRenderer::gpu_for(engine::Entity entity, std::uint32_t revision, bool& fresh) {
  if (entity.index >= slot_of_.size()) {
    // At least doubles, so rising entity indices do not cause a resize each time: index 100 in a
    // table of 100 makes it 200 long.
    slot_of_.resize(std::max<std::size_t>(entity.index + 1, slot_of_.size() * 2), UINT32_MAX);
  }
  std::uint32_t& slot = slot_of_[entity.index];
  if (slot != UINT32_MAX) {
    GpuTilemap& gpu = gpu_[slot];
    if (gpu.entity == entity) {
      // A map still waiting for tiles counts as stale every frame, even at an unchanged revision.
      fresh = gpu.revision != revision || gpu.waiting_for_tiles;
      return gpu;
    }
    // The index of a tilemap removed since the last frame came back with a
    // new generation: the old buffers take the new tiles.
    gpu.entity = entity;
    fresh = true;
    return gpu;
  }
  slot = static_cast<std::uint32_t>(gpu_.size());
  GpuTilemap& gpu = gpu_.emplace_back();
  gpu.entity = entity;
  glGenVertexArrays(1, &gpu.vao);
  glGenBuffers(1, &gpu.buffer);
  glBindVertexArray(gpu.vao);
  glBindBuffer(GL_ARRAY_BUFFER, gpu.buffer);
  // The shared index buffer keeps its name when it grows, so this binding holds.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quad_indices_);
  const auto stride = static_cast<GLsizei>(sizeof(TileVertex));
  glEnableVertexAttribArray(0);
  // The vertex array records the buffer bound to GL_ARRAY_BUFFER at this call. upload() later
  // refills the same buffer name, so the layout is set up only once.
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(TileVertex, x)));
  glEnableVertexAttribArray(1);
  glVertexAttribIPointer(1, 1, GL_UNSIGNED_INT, stride,
                         reinterpret_cast<const void*>(offsetof(TileVertex, texture_index)));
  glEnableVertexAttribArray(2);
  glVertexAttribIPointer(2, 1, GL_UNSIGNED_INT, stride,
                         reinterpret_cast<const void*>(offsetof(TileVertex, corner_and_flip)));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(TileVertex, color)));
  // Unbound, so that a later index buffer binding does not change this map's vertex array.
  glBindVertexArray(0);
  fresh = true;
  return gpu;
}

// Rebuilds the whole vertex buffer of a map from its tile entities; there is no partial update.
// scratch_ keeps its memory from one upload to the next.
void TilemapRenderer::upload(engine::World& world, const engine::Tilemap& tilemap, GpuTilemap& gpu) {
  scratch_.clear();
  gpu.waiting_for_tiles = false;
  for (const engine::Entity e : tilemap.storage.tiles) {
    if (e.is_null() || !world.alive(e)) continue;
    const engine::Tile* tile = world.get<engine::Tile>(e);
    if (!tile) {
      // The entity is alive but has no Tile yet. The flag makes gpu_for() ask for another upload
      // next frame, and the tiles that are ready are drawn meanwhile.
      gpu.waiting_for_tiles = true;
      continue;
    }
    if (!tile->visible) continue;
    for (std::uint32_t corner = 0; corner < 4; ++corner) {
      // The corner sits above the three flip bits: corner 2 with flip 5 is stored as 21, and the
      // shader gets back 21 >> 3 = 2 and 21 & 7 = 5. Corner 2 is x 0, y 1, the top left.
      scratch_.push_back(TileVertex{static_cast<float>(tile->pos.x),
                                    static_cast<float>(tile->pos.y),
                                    tile->texture_index,
                                    corner << 3 | (tile->flip & 7u),
                                    {tile->color.r, tile->color.g, tile->color.b, tile->color.a}});
    }
  }
  gpu.tiles = static_cast<std::uint32_t>(scratch_.size() / 4);
  // The shared index buffer has to cover this many quads before draw() asks for tiles * 6 indices.
  reserve_quads(gpu.tiles);
  glBindBuffer(GL_ARRAY_BUFFER, gpu.buffer);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(scratch_.size() * sizeof(TileVertex)), scratch_.data(),
               GL_STATIC_DRAW);
  gpu.revision = tilemap.tile_revision;
  // The buffer keeps its name, so without a new stamp the draw list would compare equal and the
  // changed tiles would not cause a redraw.
  gpu.content = ++stamp_;
  ++stats_.uploads;
}

void TilemapRenderer::reserve_quads(std::uint32_t tiles) {
  // Never shrinks. The indices of a quad depend only on its number, so a longer buffer still suits
  // every map uploaded earlier.
  if (tiles <= quad_capacity_) return;
  std::vector<std::uint32_t> indices;
  indices.reserve(std::size_t{tiles} * 6);
  // Two triangles share the edge from corner 1 to corner 2, both counterclockwise. Quad 1 gets 4,
  // 5, 6, 6, 5, 7.
  for (std::uint32_t quad = 0; quad < tiles; ++quad) {
    const std::uint32_t first = quad * 4;
    for (const std::uint32_t corner : {0u, 1u, 2u, 2u, 1u, 3u}) indices.push_back(first + corner);
  }
  // No VAO is bound, so the binding below touches none.
  glBindVertexArray(0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quad_indices_);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint32_t)), indices.data(),
               GL_STATIC_DRAW);
  quad_capacity_ = tiles;
}

// Returns the position of the image's entry in atlases_, adding one on first use. The texture
// stays 0 while the image is not available or when it is too large, and prepare() then lists
// nothing for the map. The position holds until release_unseen() reorders the entries.
std::uint32_t TilemapRenderer::atlas_for(const engine::AssetServer& assets,
                                         const engine::Handle<engine::Image>& image) {
  std::uint32_t index = 0;
  while (index < atlases_.size() && !(atlases_[index].image == image)) ++index;
  if (index == atlases_.size()) atlases_.emplace_back().image = image;
  AtlasTexture& atlas = atlases_[index];
  // Marked before the early returns, so an entry still waiting for its image, or known to be
  // unusable, survives release_unseen().
  atlas.used_frame = frame_;
  if (atlas.texture != 0 || atlas.unusable) return index;
  const engine::Image* pixels = assets.get(image);
  if (!pixels) return index;
  if (pixels->width > static_cast<std::uint32_t>(max_texture_side_) ||
      pixels->height > static_cast<std::uint32_t>(max_texture_side_)) {
    std::fprintf(stderr, "%s: %u x %u pixels is larger than the GPU takes (%d per side); its tiles are not drawn\n",
                 image.path().c_str(), pixels->width, pixels->height, max_texture_side_);
    // Remembered so that the message is printed once and not every frame, for as long as the entry
    // lives.
    atlas.unusable = true;
    return index;
  }
  atlas.texture = create_nearest_texture();
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(pixels->width), static_cast<GLsizei>(pixels->height), 0,
               GL_RGBA, GL_UNSIGNED_BYTE, pixels->rgba.data());
  atlas.width = pixels->width;
  atlas.height = pixels->height;
  // OpenGL may give a new texture the name of a deleted one; the stamp keeps the two apart in the
  // draw list.
  atlas.content = ++stamp_;
  return index;
}

const TilemapRenderer::HalvedPictures& TilemapRenderer::halved_for(const engine::AssetServer& assets,
                                                                   AtlasTexture& atlas, engine::Vec2 tile,
                                                                   engine::Vec2 spacing) {
  // One atlas can be cut up in several ways, so the key is picture size and spacing. An entry
  // without halvings is found here as well, which saves averaging the atlas again each frame.
  for (const HalvedPictures& halved : atlas.halved) {
    if (halved.tile == tile && halved.spacing == spacing) return halved;
  }
  HalvedPictures& halved = atlas.halved.emplace_back(HalvedPictures{tile, spacing});
  const engine::Image* pixels = assets.get(atlas.image);
  if (!pixels) return halved;
  const TileLevels levels = tile_levels(*pixels, tile, spacing);
  // Without room for a layer per picture, small tiles keep the full pictures.
  if (levels.halvings.empty() || levels.pictures == 0 || levels.pictures > static_cast<std::uint32_t>(max_layers_))
    return halved;
  halved.halvings = static_cast<std::uint32_t>(levels.halvings.size());
  glGenTextures(1, &halved.texture);
  // The halved shader samples unit 1. The binding of the full atlas on unit 0 stays untouched.
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D_ARRAY, halved.texture);
  glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
  glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  // A mipmapped texture is complete only when all levels up to this one exist, and the halvings
  // may end before 1 x 1. Pictures of 16 x 24 have three, so the last level is 2.
  glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(halved.halvings) - 1);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (std::uint32_t k = 0; k < halved.halvings; ++k) {
    glTexImage3D(GL_TEXTURE_2D_ARRAY, static_cast<GLint>(k), GL_RGBA8, static_cast<GLsizei>(levels.width >> (k + 1)),
                 static_cast<GLsizei>(levels.height >> (k + 1)), static_cast<GLsizei>(levels.pictures), 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, levels.halvings[k].data());
  }
  // Back to unit 0, where the atlas textures are bound.
  glActiveTexture(GL_TEXTURE0);
  return halved;
}

// glDeleteTextures ignores the name 0, so entries that never got a texture need no check.
void TilemapRenderer::free_atlas(AtlasTexture& atlas) {
  glDeleteTextures(1, &atlas.texture);
  for (const HalvedPictures& halved : atlas.halved) glDeleteTextures(1, &halved.texture);
}

// Frees the maps and atlases that lack this frame's mark. It may run only after every tilemap has
// been visited; earlier, it would drop maps still in the world.
void TilemapRenderer::release_unseen() {
  for (std::size_t i = 0; i < gpu_.size();) {
    GpuTilemap& gpu = gpu_[i];
    if (gpu.seen_frame == frame_) {
      ++i;
      continue;
    }
    glDeleteVertexArrays(1, &gpu.vao);
    glDeleteBuffers(1, &gpu.buffer);
    if (slot_of_[gpu.entity.index] == i) slot_of_[gpu.entity.index] = UINT32_MAX;
    // The last entry fills the gap and its slot is corrected; i stays, so the moved entry is
    // tested next. When the gap is itself the last entry, writing the slot would undo the clearing
    // just above.
    if (i + 1 != gpu_.size()) {
      gpu = gpu_.back();
      slot_of_[gpu.entity.index] = static_cast<std::uint32_t>(i);
    }
    gpu_.pop_back();
  }
  for (std::size_t i = 0; i < atlases_.size();) {
    if (atlases_[i].used_frame == frame_) {
      ++i;
      continue;
    }
    free_atlas(atlases_[i]);
    atlases_[i] = std::move(atlases_.back());
    atlases_.pop_back();
  }
}

// A null view lists nothing, but uploads, textures and marks are still kept up to date. Returns
// whether the list differs from the one last drawn.
bool TilemapRenderer::prepare(engine::World& world, const engine::AssetServer& assets, const WorldView* view) {
  // Comes first: raising the number makes every mark of the previous frame out of date.
  ++frame_;
  stats_.drawn = 0;
  next_.has_view = view != nullptr;
  next_.clip_from_world = view ? view->clip_from_world : Mat4{};
  next_.items.clear();
  engine::Query<engine::Tilemap, engine::Transform> tilemaps(world);
  tilemaps.each([&](engine::Entity e, engine::Tilemap& tilemap, engine::Transform& transform) {
    bool stale = false;
    GpuTilemap& gpu = gpu_for(e, tilemap.tile_revision, stale);
    if (stale) upload(world, tilemap, gpu);
    // Both marks are set before the visibility tests, so a hidden or off-screen map keeps its
    // buffers and its atlas.
    gpu.seen_frame = frame_;
    AtlasTexture& atlas = atlases_[atlas_for(assets, tilemap.texture)];

    if (!view || gpu.tiles == 0 || atlas.texture == 0) return;
    if (const engine::Visibility* visibility = world.get<engine::Visibility>(e); visibility && !visibility->visible)
      return;
    if (!in_view(*view, tilemap_bounds(tilemap, transform), transform.translation.z)) return;
    const std::uint32_t columns = atlas_columns(atlas.width, tilemap.tile_size.x, tilemap.spacing.x);
    const std::uint32_t pictures = columns * atlas_rows(atlas.height, tilemap.tile_size.y, tilemap.spacing.y);
    // Also keeps zero columns away from the shader, which divides by that number.
    if (pictures == 0) return;
    // A picture pixel spans the transform's scale in world units.
    const float picture_pixels = std::max(view->pixel.x / std::abs(transform.scale.x),
                                          view->pixel.y / std::abs(transform.scale.y));
    std::uint32_t level = 0;
    GLuint halved = 0;
    // The halved pictures are built only once a map is first drawn smaller than its pictures.
    if (picture_pixels > 1.0f) {
      const HalvedPictures& h = halved_for(assets, atlas, tilemap.tile_size, tilemap.spacing);
      level = tile_level(picture_pixels, h.halvings);
      halved = h.texture;
    }
    // Everything that affects the drawing goes into the item, since prepare() finds changes by
    // comparing items alone. The two content stamps stand for the tiles and the atlas pixels.
    next_.items.push_back(DrawItem{transform.translation.z, e, gpu.content, atlas.texture, atlas.content, halved,
                                   level, columns, pictures, transform, tilemap.grid_size, tilemap.tile_size,
                                   tilemap.spacing});
  });
  // Back to front; equal depths keep a fixed order so nothing flickers.
  std::sort(next_.items.begin(), next_.items.end(), [](const DrawItem& a, const DrawItem& b) {
    return a.z != b.z ? a.z < b.z : a.entity.index < b.entity.index;
  });
  // Unseen entries belong to tilemaps that left the world.
  release_unseen();
  stats_.resident = static_cast<std::uint32_t>(gpu_.size());
  return !(next_ == drawn_);
}

void TilemapRenderer::draw() {
  // The old list becomes next_, which prepare() clears and fills again, so both vectors keep their
  // memory.
  std::swap(next_, drawn_);
  stats_.drawn = 0;
  if (!drawn_.has_view || drawn_.items.empty()) return;
  // Uniforms belong to a program, so each one needs the matrix. The loop ends with halved_ in use,
  // and in_use below starts from that; changing the order here means changing it there.
  for (const TileProgram* p : {&full_, &halved_}) {
    glUseProgram(p->program);
    glUniformMatrix4fv(p->u_clip_from_world, 1, GL_FALSE, drawn_.clip_from_world.data());
  }
  const TileProgram* in_use = &halved_;
  GLuint bound = 0;
  GLuint bound_halved = 0;
  for (const DrawItem& item : drawn_.items) {
    if (item.texture != bound) {
      glActiveTexture(GL_TEXTURE0);
      glBindTexture(GL_TEXTURE_2D, item.texture);
      bound = item.texture;
    }
    // Level 0 reads only the full atlas, so unit 1 may keep an older binding.
    if (item.level != 0 && item.halved != bound_halved) {
      glActiveTexture(GL_TEXTURE1);
      glBindTexture(GL_TEXTURE_2D_ARRAY, item.halved);
      glActiveTexture(GL_TEXTURE0);
      bound_halved = item.halved;
    }
    const TileProgram& p = item.level == 0 ? full_ : halved_;
    if (&p != in_use) {
      glUseProgram(p.program);
      in_use = &p;
    }
    // Levels count from 1 in the halved shader: at level 1, texel 13 of the full picture becomes
    // 13 >> 1 = 6, read from mipmap level 0.
    if (item.level != 0) glUniform1i(p.u_level, static_cast<GLint>(item.level));
    // Looked up through the entity because release_unseen() may have moved the entry after the
    // item was listed.
    const GpuTilemap& gpu = gpu_[slot_of_[item.entity.index]];
    glUniform3f(p.u_origin, item.transform.translation.x, item.transform.translation.y, item.transform.translation.z);
    glUniform2f(p.u_scale, item.transform.scale.x, item.transform.scale.y);
    glUniform2f(p.u_grid, item.grid.x, item.grid.y);
    glUniform2f(p.u_tile, item.tile.x, item.tile.y);
    glUniform2f(p.u_spacing, item.spacing.x, item.spacing.y);
    glUniform1ui(p.u_columns, item.columns);
    glUniform1ui(p.u_pictures, item.pictures);
    glBindVertexArray(gpu.vao);
    // Every map starts at index 0 of the shared buffer and takes six indices per tile.
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(gpu.tiles * 6), GL_UNSIGNED_INT, nullptr);
    ++stats_.drawn;
  }
  // Leaves no vertex array bound, so later buffer bindings cannot alter the last map's.
  glBindVertexArray(0);
}

}  // namespace platform
