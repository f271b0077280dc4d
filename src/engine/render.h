#pragma once
// The data the renderer draws: cameras, transforms, tilemaps of tile entities,
// UI text. Plain components; the window backend reads them each frame.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/assets.h"
#include "engine/entity.h"

namespace engine {

struct Vec3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  friend bool operator==(const Vec3&, const Vec3&) = default;
};

// Translation and scale; the renderer draws no rotation.
struct Transform {
  Vec3 translation;
  Vec3 scale{1.0f, 1.0f, 1.0f};
  friend bool operator==(const Transform&, const Transform&) = default;
};

struct Color {
  float r = 1.0f;
  float g = 1.0f;
  float b = 1.0f;
  float a = 1.0f;
  friend bool operator==(const Color&, const Color&) = default;
  // Hue in degrees, saturation, lightness and alpha in 0..1.
  static Color hsla(float hue, float saturation, float lightness, float alpha);
};

// What the window shows where nothing is drawn: the dark of an unlit cave.
// Everything that renders the world (the window, exported maps) clears to it.
inline constexpr Color background_color{0.067f, 0.055f, 0.082f, 1.0f};
// A tile pixel whose alpha (picture alpha times tint alpha) is below this is
// not drawn at all; every picture of a tile, on screen or exported, agrees.
inline constexpr float alpha_cutoff = 0.001f;

// A 2D camera looking down -z. The orthographic projection is centred on the
// camera; scale 2 shows two world units per screen pixel.
struct Camera2d {};
struct OrthographicProjection {
  float scale = 1.0f;
  float near = 0.0f;
  float far = 1000.0f;
};

// Decoded RGBA8 pixels, rows from the top.
struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

// A TrueType font file, rasterised by the window backend.
struct Font {
  std::vector<std::byte> bytes;
};

struct TilePos {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
};

// Everything one tile entity carries, in one component: the renderer reads
// tiles as a whole and never one field alone.
struct Tile {
  TilePos pos;
  Entity tilemap;
  std::uint32_t texture_index = 0;
  Color color;
  bool visible = true;
  std::uint8_t flip = 0;  // bit 0: x, bit 1: y, bit 2: diagonal
};

// Which tile entity sits at each position of a tilemap.
struct TileStorage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<Entity> tiles;

  TileStorage() = default;
  TileStorage(std::uint32_t w, std::uint32_t h) : width(w), height(h), tiles(std::size_t{w} * h) {}
  void set(TilePos p, Entity e) { tiles[p.x + std::size_t{p.y} * width] = e; }
  Entity get(TilePos p) const { return tiles[p.x + std::size_t{p.y} * width]; }
};

struct Vec2 {
  float x = 0.0f;
  float y = 0.0f;
  friend bool operator==(const Vec2&, const Vec2&) = default;
};

// A grid of tile entities drawn from one atlas. Tile (x, y) is centred at
// (x * grid.x, y * grid.y) from the entity's translation, y up.
struct Tilemap {
  std::uint32_t width = 16;
  std::uint32_t height = 16;
  Vec2 tile_size{16.0f, 16.0f};
  Vec2 grid_size{16.0f, 16.0f};
  Vec2 spacing{0.0f, 0.0f};
  Handle<Image> texture;
  TileStorage storage;
  // The renderer keeps a copy of the tiles on the GPU and uploads them again
  // only when this number changes: bump it after changing any tile's
  // component or the storage of an existing tilemap.
  std::uint32_t tile_revision = 0;
};

struct Visibility {
  bool visible = true;
};

// Settings of the tilemap renderer: tiles are batched in render chunks of this size.
struct TilemapRenderSettings {
  std::uint32_t render_chunk_width = 32;
  std::uint32_t render_chunk_height = 32;
};

struct TextSection {
  std::string value;
  Handle<Font> font;
  float font_size = 12.0f;
  Color color;
};

// A UI text node, laid out from the window's top-left corner, y down.
struct Text {
  std::vector<TextSection> sections;
};

}  // namespace engine
