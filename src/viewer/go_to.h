#pragma once
// Going to places: the Ctrl+G prompt at the top of the window, which takes
// any place form (maps/place.h) or "find WHAT" (maps/find.h); N and Shift+N
// step through what a find found; Ctrl+C copies the tile under the pointer
// as X,Y, Ctrl+Shift+C as a quorven: link.
//
// While the prompt is open it takes every key: typed text, Backspace, Enter
// (go), Escape (close without going), Ctrl+V (paste); the systems after it see
// no key at all, so nothing pans, zooms, toggles or quits meanwhile. Finds run
// on their own threads and the window stays live while they do.
#include <cstddef>
#include <atomic>
#include <future>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "engine/app.h"
#include "engine/render.h"
#include "engine/ui.h"
#include "maps/find.h"
#include "viewer/camera.h"

// Marks the prompt's text entity.
struct GoToPromptText {};

inline constexpr std::size_t find_hits_kept = 32;
inline constexpr std::uint32_t find_within_chunks = 1000;

struct GoToState {
  bool open = false;
  std::string typed;
  // The panel's line about the last copy, jump or find ("" says nothing).
  std::string note;
  // A find: its words, the search in flight, and the hits nearest first with
  // the one the camera went to.
  FindWhat what = FindWhat::Poi;
  WorldTile searched_from;
  std::shared_ptr<std::future<std::vector<FindHit>>> search;
  std::shared_ptr<std::atomic<bool>> cancel;
  std::vector<FindHit> hits;
  std::size_t current = 0;

  GoToState() = default;
  GoToState(GoToState&&) = default;
  GoToState& operator=(GoToState&&) = default;
  ~GoToState();  // stops a search still running
};

// Startup: spawns the prompt's text, empty.
void setup_go_to(engine::Commands& commands, engine::AssetServer& assets);

// Every frame, before anything else that reads keys.
using GoToCameras = engine::Query<engine::Camera2d, engine::Transform, engine::OrthographicProjection>;
void go_to_prompt(engine::ResMut<engine::Keyboard> keyboard, engine::ResMut<engine::TextInput> text,
                  engine::ResMut<engine::Clipboard> clipboard, engine::Res<engine::Mouse> mouse,
                  engine::Res<engine::PrimaryWindow> window, engine::ResMut<CameraProps> props,
                  engine::ResMut<GoToState> state, engine::AssetServer& assets, GoToCameras cameras,
                  engine::Query<GoToPromptText, engine::Text, engine::UiNode> prompts);

// Puts the camera's centre on the tile, at the scale when one is given; the
// anchor is written only when it moves, since a new anchor streams every
// chunk again.
void go_to_tile(engine::ResMut<CameraProps>& props, GoToCameras& cameras, WorldTile tile,
                std::optional<double> scale = std::nullopt);
