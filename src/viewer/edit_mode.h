#pragma once
// Edit mode (E): drawing user builds in the world with the mouse. Left drag
// paints wall, right drag open space, Shift + drag a filled rectangle, F and
// Shift+F flood-fill the region under the pointer within its chunk. Ctrl+Z
// undoes a stroke, Ctrl+Y or Ctrl+Shift+Z redoes, Ctrl+S saves every edited
// chunk to its user build file. Only chunks that ask for a user build take a
// drawing; the others are dimmed. Edited chunks show their drawing at once
// and keep it, unsaved, until saved, wherever the camera goes.
#include <cstdint>
#include <string>
#include <unordered_map>

#include "engine/app.h"
#include "engine/render.h"
#include "engine/ui.h"
#include "viewer/builds_watch.h"
#include "viewer/camera.h"
#include "viewer/edit_strokes.h"
#include "viewer/registry.h"
#include "viewer/streaming.h"

inline constexpr engine::Color takes_drawing_edge{0.25f, 0.8f, 1.0f, 0.9f};
inline constexpr engine::Color unsaved_edge{1.0f, 0.55f, 0.1f, 1.0f};
inline constexpr engine::Color refused_fill{0.0f, 0.0f, 0.0f, 0.55f};
inline constexpr float edit_overlay_font_size = 24.0f;

struct EditState {
  bool active = false;
  EditCore core;

  // The stroke under way: drawn along the pointer (line) or a rectangle
  // from where it began.
  enum class Tool : std::uint8_t { none, line, rectangle } tool = Tool::none;
  engine::MouseButton button = engine::MouseButton::left;
  bool wall = true;
  UncheckedWorldTile start;
  UncheckedWorldTile last;
  Stroke stroke;

  bool save_wanted = false;
  std::string save_report;  // what the last save did, for the overlay and the panel
  bool quit_asked = false;  // Escape was pressed once with unsaved edits
  bool grid_was_visible = false;
  // Whether a chunk takes a user build, by origin: generating it to find out
  // is done once.
  std::unordered_map<std::uint64_t, bool> takes_drawing;
};

// Carried by a chunk that shows an edited picture, of this version.
struct EditShown {
  std::uint64_t version = 0;
};

// Every frame, after the camera systems: E, the strokes, F, and the Ctrl
// commands (a save is carried out by save_edits).
void edit_input(engine::Res<engine::Keyboard> keyboard, engine::Res<engine::Mouse> mouse,
                engine::Res<engine::PrimaryWindow> window, engine::Res<CameraProps> props,
                engine::ResMut<EditState> state, engine::ResMut<engine::GridLines> grid, engine::AssetServer& assets,
                engine::Query<engine::Camera2d, engine::Transform, engine::OrthographicProjection> cameras);

// Every frame: on Ctrl+S writes every chunk with unsaved edits; a saved
// chunk goes back to being read from its file, once: the watcher's notice of
// the save reads nothing again.
void save_edits(engine::ResMut<EditState> state, engine::AssetServer& assets, engine::ResMut<UserBuildsWatch> watch);

// Every frame, before build placement: a chunk with edits is replaced by its
// picture whenever it does not show the latest one (fresh from streaming
// too), and a chunk whose edits are gone (saved, or undone to what it was)
// is generated anew and asks for its user build with the usual lines.
void show_edits(engine::Commands& commands, engine::AssetServer& assets, engine::ResMut<EditState> state,
                engine::ResMut<UserBuildManager> user_builds, engine::ResMut<ChunkGenerator> generator,
                engine::World& world);

// Every frame: the chunk outlines of edit mode and the overlay's second line.
void show_edit_marks(engine::Res<EditState> state, engine::ResMut<engine::WorldBoxes> boxes,
                     engine::Res<ChunkManager> chunks, engine::World& world);

// The overlay's second line: unsaved edits, the last save, the question
// before quitting; empty when there is nothing to tell.
std::string edit_overlay_line(const EditState& state);

// Escape, or the window's close button, quits, except with unsaved edits:
// then the overlay asks first and a second one quits.
void quit_on_escape(engine::Res<engine::Keyboard> keyboard, engine::ResMut<engine::PrimaryWindow> window,
                    engine::ResMut<EditState> state);
