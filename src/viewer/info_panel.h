#pragma once
// The information panel (F3, off at start), under the overlay line in the
// same font at a smaller size on a dark translucent backdrop. It tells what
// lies under the pointer: the world tile, its chunk, what the chunk is and
// how far build placement has got with it, the chunk's user build file and
// what became of it; then the camera and the frame rate:
//
//   tile 1073741830, 2161115140 (40000006, 80d00004)
//   chunk 0, 0 at 40000000, 80d00000
//   point of interest, user build, settled
//   builds/40000000/80d00000.ub.ron: loaded
//   camera origin 40000000, 80d00000, zoom 1.00
//   60.0 fps, 16.7 ms a frame
//
// The text changes only when something it shows changes (the frame rate is
// measured over half a second), so the window rasterises it seldom.
#include <array>
#include <cstdint>
#include <string>

#include "engine/app.h"
#include "engine/render.h"
#include "engine/ui.h"
#include "viewer/camera.h"
#include "world/chunk.h"
#include "world/chunk_kind.h"
#include "world/mineral.h"

// Marks the panel's text entity.
struct InfoPanel {};

inline constexpr float info_panel_font_size = 20.0f;
inline constexpr float info_panel_stats_seconds = 0.5f;

struct InfoPanelState {
  bool shown = false;
  // Frames and seconds of the current measurement, and the last result.
  std::uint32_t frames = 0;
  float seconds = 0.0f;
  bool measured = false;
  float fps = 0.0f;
  float frame_ms = 0.0f;
  // The generated kind of the last chunk looked at that no longer shows it.
  bool known = false;
  WorldTile known_origin;
  ChunkKind known_kind = ChunkKind::Mixed;
  std::array<Mineral, chunk_tiles * chunk_tiles> scratch_tiles{};
  std::string text;
};

// Startup: spawns the panel's text, empty.
void setup_info_panel(engine::Commands& commands, engine::AssetServer& assets);

// Every frame: F3 shows or hides the panel; while shown, its text follows
// the pointer, the chunks and the camera.
void update_info_panel(engine::Res<engine::Keyboard> keyboard, engine::Res<engine::Mouse> mouse,
                       engine::Res<engine::PrimaryWindow> window, engine::Res<engine::Time> time,
                       engine::Res<CameraProps> props, engine::ResMut<InfoPanelState> state, engine::World& world);
