/*
 * Shows the sizes of the chunk and user build registries as screen text. Setup spawns a text
 * entity with one section and a marker component; the update finds it by that marker and replaces
 * the section's string.
 */
#include "viewer/debug_overlay.h"

std::string overlay_line(const ChunkManager& chunks, const UserBuildManager& user_builds) {
  return std::to_string(chunks.chunks.size()) + " chunks, " + std::to_string(user_builds.entries.size()) +
         " pending ubs";
}

void setup_debug(engine::Commands& commands, engine::AssetServer& assets) {
  engine::TextSection section;
  section.value = "DEBUG";
  section.font = assets.load<engine::Font>(overlay_font_path);
  section.font_size = overlay_font_size;
  section.color = engine::Color{1.0f, 1.0f, 1.0f, 1.0f};
  commands.spawn(engine::Text{{std::move(section)}}, DebugComponent{});
}

void update_debug(engine::Res<ChunkManager> chunks, engine::Res<UserBuildManager> user_builds,
                  engine::Query<DebugComponent, engine::Text> overlays) {
  overlays.each([&](engine::Entity, DebugComponent&, engine::Text& text) {
    // Calling front() on an empty vector is undefined, so such a text is skipped.
    if (text.sections.empty()) return;
    text.sections.front().value = overlay_line(*chunks, *user_builds);
  });
}
