#pragma once
// One line of screen text with the registry counts, at the window's top-left
// corner, independent of the world camera.
#include <string>

#include "engine/app.h"
#include "engine/render.h"
#include "viewer/registry.h"

// Marks the overlay text entity.
struct DebugComponent {};

inline constexpr const char* overlay_font_path = "fonts/PTMono-Regular.ttf";
inline constexpr float overlay_font_size = 40.0f;

// "<chunks> chunks, <pending> pending ubs"
std::string overlay_line(const ChunkManager& chunks, const UserBuildManager& user_builds);

// Startup: spawns the overlay text "DEBUG" in opaque white. The font loads in
// the background; until it has, nothing is drawn.
void setup_debug(engine::Commands& commands, engine::AssetServer& assets);

// Every frame: rewrites the overlay line from the registries.
void update_debug(engine::Res<ChunkManager> chunks, engine::Res<UserBuildManager> user_builds,
                  engine::Query<DebugComponent, engine::Text> overlays);
