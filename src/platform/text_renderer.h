#pragma once
// The UI layer: Text entities drawn in window pixels from the top-left
// corner, y down, whatever the world camera does; a UiNode places a text
// elsewhere and may put a backdrop behind it. A text's picture is rasterised
// again only when one of its sections (string, font, size, colour) changed
// or its font finished loading. prepare() does that and lists the quads;
// draw() draws the list.
#include <SDL_ttf.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/assets.h"
#include "engine/render.h"
#include "engine/world.h"
#include "platform/gl.h"

namespace platform {

struct TextStats {
  std::uint32_t drawn = 0;           // draw calls of the last frame, backdrops included
  std::uint64_t rasterisations = 0;  // since start
};

class TextRenderer {
 public:
  // Needs a current OpenGL 3.3 context for its whole life.
  TextRenderer();
  ~TextRenderer();
  TextRenderer(const TextRenderer&) = delete;
  TextRenderer& operator=(const TextRenderer&) = delete;

  // Brings the pictures in line with the texts and lists where they go; true
  // when the list differs from the one last drawn.
  bool prepare(engine::World& world, const engine::AssetServer& assets, float window_width, float window_height);
  void draw();
  void render(engine::World& world, const engine::AssetServer& assets, float window_width, float window_height) {
    prepare(world, assets, window_width, window_height);
    draw();
  }

  const TextStats& stats() const { return stats_; }

 private:
  struct SectionKey {
    std::string value;
    std::uintptr_t font_id = 0;
    const engine::Font* font = nullptr;  // null until the font has loaded
    int pixel_size = 0;
    engine::Color color;
  };

  struct CachedText {
    engine::Entity entity;
    std::vector<SectionKey> sections;
    GLuint texture = 0;
    int width = 0;
    int height = 0;
    std::uint64_t seen_frame = 0;
    // Where it is drawn this frame, in window pixels.
    float x = 0.0f;
    float y = 0.0f;
    std::uint64_t placed_frame = 0;
    std::uint64_t content = 0;  // the rasterisation its texture holds
  };

  // One text on screen, with the backdrop behind it (alpha 0: none).
  struct Quad {
    GLuint texture;
    std::uint64_t content;
    float x, y, width, height;
    engine::Color backdrop;
    float padding;
    friend bool operator==(const Quad&, const Quad&) = default;
  };
  struct DrawList {
    float window_width = 0.0f;
    float window_height = 0.0f;
    std::vector<Quad> quads;
    friend bool operator==(const DrawList&, const DrawList&) = default;
  };

  struct OpenFont {
    engine::Handle<engine::Font> handle;  // keeps the bytes the rasteriser reads
    int pixel_size = 0;
    TTF_Font* font = nullptr;  // null when the bytes could not be opened
    std::uint64_t used_frame = 0;
  };

  // One piece of a section between line breaks, rasterised.
  struct Run {
    SDL_Surface* surface;
    int x;
    std::size_t line;
    int ascent;
    engine::Color color;
  };
  struct Line {
    int top = 0;
    int ascent = 0;
    int height = 0;
    int width = 0;
  };

  CachedText& cached_for(engine::Entity entity);
  bool up_to_date(const CachedText& cached, const engine::Text& text, const engine::AssetServer& assets) const;
  void remember(CachedText& cached, const engine::Text& text, const engine::AssetServer& assets);
  OpenFont* font_for(const engine::Handle<engine::Font>& handle, const engine::Font* font, int pixel_size);
  void rasterise(CachedText& cached);
  void release_unseen();
  // Works out cached.x and cached.y for this frame; false when it cannot.
  bool place(CachedText& cached, engine::World& world, int depth);

  GLuint program_ = 0;
  GLuint white_ = 0;  // one opaque white texel, tinted for backdrops
  GLint u_tint_ = -1;
  GLuint vao_ = 0;
  GLint u_clip_from_window_ = -1;
  GLint u_rect_ = -1;
  GLint max_texture_side_ = 0;

  std::vector<CachedText> texts_;
  std::vector<OpenFont> fonts_;
  std::vector<Run> runs_;
  std::vector<Line> lines_;
  std::vector<std::uint8_t> pixels_;
  std::string piece_;
  std::uint64_t frame_ = 0;
  TextStats stats_;
  // What prepare() found and what draw() drew last, swapped by draw().
  DrawList next_;
  DrawList drawn_;
};

}  // namespace platform
