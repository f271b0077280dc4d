/*
 * Rasterises each text entity into its own texture and draws it as a quad in window pixels. Each
 * frame, prepare() goes over the texts twice: the first pass refreshes stale pictures through
 * up_to_date(), remember() and rasterise(), the second places them and fills next_.
 * release_unseen() then drops the textures and fonts whose frame stamp is not the current frame_.
 * draw() swaps next_ with drawn_, so it needs a prepare() before it each time. When prepare()
 * returns false the caller may skip draw(), and drawn_ still describes the last picture.
 */
#include "platform/text_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "base/fail.h"
#include "engine/query.h"
#include "engine/ui.h"
#include "platform/view.h"

namespace platform {

namespace {

// The corners come from gl_VertexID alone, with no vertex buffer: ids 0 to 3 form a triangle
// strip, and id 2 gives corner (0, 1), the bottom left since window y runs down.
constexpr const char* vertex_source = R"(#version 330 core
uniform mat4 u_clip_from_window;
uniform vec4 u_rect;
out vec2 v_uv;

void main() {
  vec2 corner = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1));
  v_uv = corner;
  gl_Position = u_clip_from_window * vec4(u_rect.xy + corner * u_rect.zw, 0.0, 1.0);
}
)";

// Text has its colours in the texture and is drawn with a white tint; a backdrop samples the white
// texel, so its colour is the tint alone.
constexpr const char* fragment_source = R"(#version 330 core
uniform sampler2D u_text;
uniform vec4 u_tint;
in vec2 v_uv;
out vec4 o_color;

void main() {
  o_color = texture(u_text, v_uv) * u_tint;
}
)";

// The negated comparison also sends NaN to 1. Larger sizes are capped before rounding: 15.6 gives
// 16 and 9000 gives 4096.
int pixel_size_of(float font_size) {
  if (!(font_size >= 1.0f)) return 1;
  return static_cast<int>(std::lround(std::min(font_size, 4096.0f)));
}

// Clamping comes before scaling so that the result fits a byte: 0.5 becomes 127.5 and rounds to
// 128, while 1.7 becomes 255.
std::uint8_t to_byte(float unit) {
  return static_cast<std::uint8_t>(std::lround(std::clamp(unit, 0.0f, 1.0f) * 255.0f));
}

}  // namespace

TextRenderer::TextRenderer() {
  if (TTF_Init() != 0) fail(std::string("the font rasteriser did not start: ") + TTF_GetError());
  program_ = link_program("text", vertex_source, fragment_source);
  u_clip_from_window_ = glGetUniformLocation(program_, "u_clip_from_window");
  u_rect_ = glGetUniformLocation(program_, "u_rect");
  u_tint_ = glGetUniformLocation(program_, "u_tint");
  glUseProgram(program_);
  glUniform1i(glGetUniformLocation(program_, "u_text"), 0);
  // The core profile draws nothing without a vertex array bound, even though this one has no
  // attributes.
  glGenVertexArrays(1, &vao_);
  white_ = create_nearest_texture();
  const std::uint8_t white[4] = {255, 255, 255, 255};
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  max_texture_side_ = max_texture_side();
}

TextRenderer::~TextRenderer() {
  for (CachedText& text : texts_) glDeleteTextures(1, &text.texture);
  // Fonts have to be closed before TTF_Quit(), and while fonts_ still holds the handles to their
  // bytes.
  for (OpenFont& font : fonts_) {
    if (font.font) TTF_CloseFont(font.font);
  }
  glDeleteTextures(1, &white_);
  glDeleteVertexArrays(1, &vao_);
  glDeleteProgram(program_);
  TTF_Quit();
}

// Adding an entry may move texts_, so a reference from an earlier call must not be kept across
// this one. The second pass of prepare() adds none, because the first has met the same entities.
TextRenderer::CachedText& TextRenderer::cached_for(engine::Entity entity) {
  for (CachedText& text : texts_) {
    if (text.entity == entity) return text;
  }
  CachedText& text = texts_.emplace_back();
  text.entity = entity;
  text.texture = create_nearest_texture();
  return text;
}

bool TextRenderer::up_to_date(const CachedText& cached, const engine::Text& text,
                              const engine::AssetServer& assets) const {
  if (cached.sections.size() != text.sections.size()) return false;
  for (std::size_t i = 0; i < text.sections.size(); ++i) {
    const engine::TextSection& now = text.sections[i];
    const SectionKey& then = cached.sections[i];
    if (then.value != now.value || then.font_id != now.font.id() || then.font != assets.get(now.font) ||
        then.pixel_size != pixel_size_of(now.font_size) || !(then.color == now.color)) {
      return false;
    }
  }
  return true;
}

// Has to run before rasterise(), which looks fonts up in fonts_ but never opens one.
void TextRenderer::remember(CachedText& cached, const engine::Text& text, const engine::AssetServer& assets) {
  cached.sections.resize(text.sections.size());
  for (std::size_t i = 0; i < text.sections.size(); ++i) {
    const engine::TextSection& now = text.sections[i];
    SectionKey& key = cached.sections[i];
    key.value = now.value;
    key.font_id = now.font.id();
    key.font = assets.get(now.font);
    key.pixel_size = pixel_size_of(now.font_size);
    key.color = now.color;
    if (key.font) font_for(now.font, key.font, key.pixel_size);
  }
}

// The returned pointer leads into fonts_ and holds until an entry is added or removed. A font that
// cannot be opened keeps an entry with a null font, so the failure is not reported again while
// that entry stays in use.
TextRenderer::OpenFont* TextRenderer::font_for(const engine::Handle<engine::Font>& handle, const engine::Font* font,
                                               int pixel_size) {
  for (OpenFont& open : fonts_) {
    if (open.handle == handle && open.pixel_size == pixel_size) {
      open.used_frame = frame_;
      return &open;
    }
  }
  OpenFont& open = fonts_.emplace_back();
  open.handle = handle;
  open.pixel_size = pixel_size;
  open.used_frame = frame_;
  // The stream reads the font's bytes in place, without a copy, so the handle stored above must
  // live as long as the open font. The argument 1 below makes SDL_ttf close the stream itself.
  SDL_RWops* bytes = SDL_RWFromConstMem(font->bytes.data(), static_cast<int>(font->bytes.size()));
  open.font = bytes ? TTF_OpenFontRW(bytes, 1, pixel_size) : nullptr;
  if (!open.font) {
    std::fprintf(stderr, "%s: cannot be used as a font: %s\n", handle.path().c_str(), TTF_GetError());
    std::fflush(stderr);
  }
  return &open;
}

// Works in two stages, because a run's height on its line is known only after the whole line has
// been measured: first it renders the pieces and notes their x and line, then it copies them into
// one pixel buffer. A section starts on the line where the one before it ended.
void TextRenderer::rasterise(CachedText& cached) {
  ++stats_.rasterisations;
  runs_.clear();
  lines_.assign(1, Line{});
  const SDL_Color white{255, 255, 255, 255};
  for (const SectionKey& section : cached.sections) {
    if (!section.font) continue;
    OpenFont* open = nullptr;
    for (OpenFont& candidate : fonts_) {
      if (candidate.handle.id() == section.font_id && candidate.pixel_size == section.pixel_size) open = &candidate;
    }
    if (!open || !open->font) continue;
    const int ascent = TTF_FontAscent(open->font);
    const int height = TTF_FontHeight(open->font);
    std::string_view rest = section.value;
    // An empty piece draws nothing but still gives its line this font's height, so "a\n\nb" takes
    // three lines with the middle one blank.
    for (bool first = true;; first = false) {
      if (!first) lines_.emplace_back();
      Line& line = lines_.back();
      line.ascent = std::max(line.ascent, ascent);
      line.height = std::max(line.height, height);
      const std::size_t end = rest.find('\n');
      piece_.assign(rest.substr(0, end));
      if (!piece_.empty()) {
        if (SDL_Surface* surface = TTF_RenderUTF8_Blended(open->font, piece_.c_str(), white)) {
          runs_.push_back(Run{surface, line.width, lines_.size() - 1, ascent, section.color});
          line.width += surface->w;
        }
      }
      if (end == std::string_view::npos) break;
      rest.remove_prefix(end + 1);
    }
  }

  int width = 0;
  int height = 0;
  for (Line& line : lines_) {
    line.top = height;
    height += line.height;
    width = std::max(width, line.width);
  }
  // Whatever does not fit in one texture is cut off at the right and bottom.
  cached.width = std::min(width, static_cast<int>(max_texture_side_));
  cached.height = std::min(height, static_cast<int>(max_texture_side_));
  pixels_.assign(static_cast<std::size_t>(cached.width) * static_cast<std::size_t>(cached.height) * 4, 0);
  for (const Run& run : runs_) {
    SDL_Surface* surface = run.surface;
    // Puts runs of different sizes on one baseline: on a line with top 0 and ascent 20, a run with
    // ascent 12 starts at row 8.
    const int top = lines_[run.line].top + lines_[run.line].ascent - run.ascent;
    const std::uint8_t rgb[3] = {to_byte(run.color.r), to_byte(run.color.g), to_byte(run.color.b)};
    const float alpha = std::clamp(run.color.a, 0.0f, 1.0f);
    // Blended text comes as 32-bit pixels with the glyph coverage in alpha.
    SDL_LockSurface(surface);
    for (int y = 0; y < surface->h && top + y < cached.height; ++y) {
      if (top + y < 0) continue;
      const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(surface->pixels) +
                                                               static_cast<std::ptrdiff_t>(y) * surface->pitch);
      for (int x = 0; x < surface->w && run.x + x < cached.width; ++x) {
        const std::uint32_t a = (row[x] & surface->format->Amask) >> surface->format->Ashift;
        if (a == 0) continue;
        std::uint8_t* out = &pixels_[(static_cast<std::size_t>(top + y) * static_cast<std::size_t>(cached.width) +
                                      static_cast<std::size_t>(run.x + x)) *
                                     4];
        const auto covered = static_cast<std::uint8_t>(std::lround(static_cast<float>(a) * alpha));
        // Where glyphs overlap, the stronger coverage wins instead of blending: coverage 200 at
        // alpha 0.5 gives 100, which replaces 60 but leaves 100 or more alone.
        if (covered <= out[3]) continue;
        out[0] = rgb[0];
        out[1] = rgb[1];
        out[2] = rgb[2];
        out[3] = covered;
      }
    }
    SDL_UnlockSurface(surface);
    SDL_FreeSurface(surface);
  }
  runs_.clear();

  // The texture keeps its old pixels here; prepare() lists no quad for a text with an empty side.
  if (cached.width == 0 || cached.height == 0) return;
  glBindTexture(GL_TEXTURE_2D, cached.texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, cached.width, cached.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels_.data());
}

void TextRenderer::release_unseen() {
  for (std::size_t i = 0; i < texts_.size();) {
    if (texts_[i].seen_frame == frame_) {
      ++i;
      continue;
    }
    // The last entry fills the gap, so i stays where it is and that entry is checked next.
    glDeleteTextures(1, &texts_[i].texture);
    texts_[i] = std::move(texts_.back());
    texts_.pop_back();
  }
  for (std::size_t i = 0; i < fonts_.size();) {
    if (fonts_[i].used_frame == frame_) {
      ++i;
      continue;
    }
    if (fonts_[i].font) TTF_CloseFont(fonts_[i].font);
    fonts_[i] = std::move(fonts_.back());
    fonts_.pop_back();
  }
}

// Recursively places the text this one hangs below first. placed_frame lets a text reached twice
// in a frame return at once; it is set only on success, so in a loop the depth climbs until the
// limit ends it, and prepare() leaves those texts out.
bool TextRenderer::place(CachedText& cached, engine::World& world, int depth) {
  if (cached.placed_frame == frame_) return true;
  // A chain of texts placed below one another that loops has no layout.
  if (depth > 8) return false;
  cached.x = 0.0f;
  cached.y = 0.0f;
  if (const engine::UiNode* node = world.get<engine::UiNode>(cached.entity)) {
    cached.x = node->left;
    cached.y = node->top;
    if (!node->below.is_null()) {
      for (CachedText& other : texts_) {
        if (other.entity != node->below || other.seen_frame != frame_) continue;
        if (!place(other, world, depth + 1)) return false;
        // The node's top becomes the gap below the other text: with top 4, and the other at y 10
        // with height 20, this one lands at 34. An empty text adds nothing.
        if (other.width > 0 && other.height > 0) cached.y += other.y + static_cast<float>(other.height);
      }
    }
  }
  cached.placed_frame = frame_;
  return true;
}

bool TextRenderer::prepare(engine::World& world, const engine::AssetServer& assets, float window_width,
                           float window_height) {
  // The first frame is 1, so the zero stamps of a new entry never pass for the current frame.
  ++frame_;
  stats_.drawn = 0;
  engine::Query<engine::Text> texts(world);
  texts.each([&](engine::Entity e, engine::Text& text) {
    CachedText& cached = cached_for(e);
    cached.seen_frame = frame_;
    if (!up_to_date(cached, text, assets)) {
      remember(cached, text, assets);
      rasterise(cached);
      // New words can leave the texture name and size as they were; this number still makes the
      // quad differ from the one drawn last.
      cached.content = stats_.rasterisations;
    }
    // A text that is up to date never reaches font_for(), so its fonts are stamped here; otherwise
    // release_unseen() would close them.
    for (const SectionKey& section : cached.sections) {
      for (OpenFont& open : fonts_) {
        if (open.handle.id() == section.font_id && open.pixel_size == section.pixel_size) open.used_frame = frame_;
      }
    }
  });

  next_.window_width = window_width;
  next_.window_height = window_height;
  next_.quads.clear();
  // Listed in the order the texts were met, so that overlapping ones keep
  // their stacking from frame to frame.
  texts.each([&](engine::Entity e, engine::Text&) {
    CachedText& cached = cached_for(e);
    if (cached.width == 0 || cached.height == 0 || !place(cached, world, 0)) return;
    Quad quad{cached.texture,
              cached.content,
              cached.x,
              cached.y,
              static_cast<float>(cached.width),
              static_cast<float>(cached.height),
              engine::Color{0.0f, 0.0f, 0.0f, 0.0f},
              0.0f};
    if (const engine::UiNode* node = world.get<engine::UiNode>(e); node && node->backdrop.a > 0.0f) {
      quad.backdrop = node->backdrop;
      quad.padding = node->padding;
    }
    next_.quads.push_back(quad);
  });
  release_unseen();
  return !(next_ == drawn_);
}

void TextRenderer::draw() {
  std::swap(next_, drawn_);
  stats_.drawn = 0;
  if (drawn_.quads.empty()) return;
  glUseProgram(program_);
  const Mat4 clip = clip_from_window(drawn_.window_width, drawn_.window_height);
  glUniformMatrix4fv(u_clip_from_window_, 1, GL_FALSE, clip.data());
  glActiveTexture(GL_TEXTURE0);
  glBindVertexArray(vao_);
  for (const Quad& q : drawn_.quads) {
    if (q.backdrop.a > 0.0f) {
      const float pad = q.padding;
      glBindTexture(GL_TEXTURE_2D, white_);
      glUniform4f(u_tint_, q.backdrop.r, q.backdrop.g, q.backdrop.b, q.backdrop.a);
      // Padding grows the backdrop on all four sides: at x 10, width 100 and padding 4, it starts
      // at 6 and is 108 wide.
      glUniform4f(u_rect_, q.x - pad, q.y - pad, q.width + 2.0f * pad, q.height + 2.0f * pad);
      glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
      ++stats_.drawn;
    }
    glBindTexture(GL_TEXTURE_2D, q.texture);
    glUniform4f(u_tint_, 1.0f, 1.0f, 1.0f, 1.0f);
    glUniform4f(u_rect_, q.x, q.y, q.width, q.height);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    ++stats_.drawn;
  }
  glBindVertexArray(0);
}

}  // namespace platform
