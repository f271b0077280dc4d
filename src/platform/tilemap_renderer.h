#pragma once
// Draws tilemap entities. Each tilemap keeps its tiles on the GPU as one
// vertex buffer (a quad per tile), uploaded when the tilemap appears and again
// only when its tile_revision changes; a tilemap that leaves the world frees
// its buffer in the next frame. Every visible tilemap is one draw call.
//
// prepare() does the bookkeeping and lists what the view shows; draw() draws
// that list. The list says everything that decides the picture (the view,
// each tilemap's place, sizes, atlas, the upload its tiles came from and how
// far its pictures are halved), so two equal lists draw the same pixels:
// prepare() answers whether the list differs from the one drawn last.
//
// A tile drawn at its picture's size or larger shows the atlas's pixels as
// they are. Drawn smaller, it shows its picture averaged down to the
// halving whose pixel is nearest a screen pixel (platform/tile_levels.h),
// so a zoomed-out map is as smooth as the far view's averaged map tiles.
#include <cstdint>
#include <vector>

#include "engine/assets.h"
#include "engine/render.h"
#include "engine/world.h"
#include "platform/gl.h"
#include "platform/view.h"

namespace platform {

struct TilemapStats {
  std::uint32_t resident = 0;  // tilemaps whose tiles are on the GPU
  std::uint32_t drawn = 0;     // draw calls of the last frame
  std::uint64_t uploads = 0;   // tile uploads since start
};

class TilemapRenderer {
 public:
  // Needs a current OpenGL 3.3 context for its whole life.
  TilemapRenderer();
  ~TilemapRenderer();
  TilemapRenderer(const TilemapRenderer&) = delete;
  TilemapRenderer& operator=(const TilemapRenderer&) = delete;

  // Brings the GPU copies in line with the world and lists what `view`
  // shows (nothing when there is no camera). True when that list differs
  // from the one last drawn.
  bool prepare(engine::World& world, const engine::AssetServer& assets, const WorldView* view);
  // Draws the list of the last prepare(), back to front by z.
  void draw();
  // Both.
  void render(engine::World& world, const engine::AssetServer& assets, const WorldView* view) {
    prepare(world, assets, view);
    draw();
  }

  const TilemapStats& stats() const { return stats_; }

 private:
  // A linked tile shader and where its uniforms are.
  struct TileProgram {
    GLuint program = 0;
    GLint u_clip_from_world = -1;
    GLint u_origin = -1;
    GLint u_scale = -1;
    GLint u_grid = -1;
    GLint u_tile = -1;
    GLint u_spacing = -1;
    GLint u_columns = -1;
    GLint u_pictures = -1;
    GLint u_level = -1;
  };
  static TileProgram link_tile_program(const char* name, const char* fragment);

  // Each of a tile's four corners carries the whole tile, so a change of grid
  // or tile size needs no upload: the shader places the corner.
  struct TileVertex {
    float x;
    float y;
    std::uint32_t texture_index;
    std::uint32_t corner_and_flip;  // corner in bits 3-4, flip in bits 0-2
    float color[4];
  };

  struct GpuTilemap {
    engine::Entity entity;
    GLuint vao = 0;
    GLuint buffer = 0;
    std::uint32_t tiles = 0;
    std::uint32_t revision = 0;
    // Some of its tile entities had no Tile yet: upload again next frame.
    bool waiting_for_tiles = false;
    std::uint64_t seen_frame = 0;
    std::uint64_t content = 0;  // the stamp of its last upload
  };

  // The atlas's pictures halved for one picture size and spacing, a layer
  // each (platform/tile_levels.h); no texture when they cannot be halved.
  struct HalvedPictures {
    engine::Vec2 tile;
    engine::Vec2 spacing;
    GLuint texture = 0;
    std::uint32_t halvings = 0;
  };

  struct AtlasTexture {
    engine::Handle<engine::Image> image;
    GLuint texture = 0;  // 0 while the image loads, or when it cannot be used
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool unusable = false;
    std::uint64_t used_frame = 0;
    std::uint64_t content = 0;  // the stamp of its texture
    std::vector<HalvedPictures> halved;  // made when tiles are first drawn small
  };

  // Entries of gpu_ and atlases_ move when others are freed, so an item
  // names its tilemap by entity and its atlas by texture.
  struct DrawItem {
    float z;
    engine::Entity entity;
    std::uint64_t content;  // of the tilemap's GPU copy
    GLuint texture;
    std::uint64_t texture_content;
    GLuint halved;
    std::uint32_t level;  // halvings of the pictures drawn, 0 for the atlas itself
    std::uint32_t columns;
    std::uint32_t pictures;
    engine::Transform transform;
    engine::Vec2 grid;
    engine::Vec2 tile;
    engine::Vec2 spacing;
    friend bool operator==(const DrawItem&, const DrawItem&) = default;
  };

  struct DrawList {
    bool has_view = false;
    Mat4 clip_from_world{};
    std::vector<DrawItem> items;
    friend bool operator==(const DrawList&, const DrawList&) = default;
  };

  GpuTilemap& gpu_for(engine::Entity entity, std::uint32_t revision, bool& fresh);
  void upload(engine::World& world, const engine::Tilemap& tilemap, GpuTilemap& gpu);
  // Grows the index buffer every tilemap shares to cover `tiles` quads.
  void reserve_quads(std::uint32_t tiles);
  // The atlas of the handle, loaded into a texture once its image is there.
  std::uint32_t atlas_for(const engine::AssetServer& assets, const engine::Handle<engine::Image>& image);
  const HalvedPictures& halved_for(const engine::AssetServer& assets, AtlasTexture& atlas, engine::Vec2 tile,
                                   engine::Vec2 spacing);
  void free_atlas(AtlasTexture& atlas);
  void release_unseen();

  TileProgram full_;    // tiles at their pictures' size or larger
  TileProgram halved_;  // tiles drawn smaller
  GLint max_texture_side_ = 0;
  GLint max_layers_ = 0;

  // gpu_ holds one entry per tilemap; slot_of_ maps an entity index to it.
  std::vector<GpuTilemap> gpu_;
  std::vector<std::uint32_t> slot_of_;
  std::vector<AtlasTexture> atlases_;
  GLuint quad_indices_ = 0;
  std::uint32_t quad_capacity_ = 0;
  std::vector<TileVertex> scratch_;
  // What prepare() found and what draw() drew last; swapped by draw(), so
  // both keep their storage.
  DrawList next_;
  DrawList drawn_;
  // Counts uploads and textures made, naming each GPU copy's content.
  std::uint64_t stamp_ = 0;
  std::uint64_t frame_ = 0;
  TilemapStats stats_;
};

}  // namespace platform
