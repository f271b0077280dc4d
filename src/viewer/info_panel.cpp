/*
 * Composes the information panel's text anew each frame it is shown and copies it into the entity
 * that setup_info_panel spawned. update_info_panel measures the frame rate, handles F3 and calls
 * the describe functions, which append to InfoPanelState::text in the order the lines appear.
 * describe_pointer goes from pixel to tile to chunk and passes a loaded chunk on to
 * describe_chunk; describe_edits adds what concerns edit mode as a whole. EditState may be absent
 * and is checked for, while GoToState is taken to exist whenever the panel is shown.
 */
#include "viewer/info_panel.h"

#include <cstdio>
#include <optional>
#include <string_view>

#include "builds/placement.h"
#include "viewer/debug_overlay.h"
#include "viewer/edit_mode.h"
#include "viewer/go_to.h"
#include "viewer/placement_systems.h"
#include "viewer/registry.h"
#include "viewer/view_geometry.h"
#include "world/generate.h"

namespace {

constexpr engine::Color panel_backdrop{0.0f, 0.0f, 0.0f, 0.6f};
constexpr float panel_padding = 6.0f;

// Formats one piece of at most 159 characters. The arguments go to snprintf as they are, so they
// must be plain printf types; paths and failure reasons, whose length has no bound here, are added
// with out.append instead.
template <class... A>
void append(std::string& out, const char* format, A... args) {
  char line[160];
  const int n = std::snprintf(line, sizeof line, format, args...);
  // snprintf returns the length the full text would have had, not what fitted: for 200 characters
  // n is 200 but line holds 159, hence the min. A negative n is a formatting error and adds
  // nothing.
  if (n > 0) out.append(line, static_cast<std::size_t>(std::min<int>(n, sizeof line - 1)));
}

// A null entity means no loaded chunk lies under the pointer. The component is copied, so it does
// not depend on the query that found it.
struct Hovered {
  engine::Entity entity = engine::null_entity;
  ChunkComponent chunk;
};

// The kind the chunk was generated as: placement overwrites it with Pending
// and Settled, so those chunks are generated again, once per chunk looked at.
ChunkKind generated_kind(InfoPanelState& state, const ChunkComponent& chunk) {
  if (chunk.kind != ChunkKind::Pending && chunk.kind != ChunkKind::Settled) return chunk.kind;
  // The cache holds a single chunk: resting on one generates it once, while going back and forth
  // between two settled chunks generates at each change. Only the returned kind is kept for use;
  // the tiles in the scratch array are not read here.
  if (!state.known || !(state.known_origin == chunk.origin)) {
    state.known_kind = generate_cave_tiles(chunk.origin.x, chunk.origin.y,
                                           ChunkTiles(state.scratch_tiles.data(), state.scratch_tiles.size()));
    state.known_origin = chunk.origin;
    state.known = true;
  }
  return state.known_kind;
}

void describe_chunk(std::string& out, InfoPanelState& state, engine::World& world, const Hovered& hovered) {
  const ChunkComponent& chunk = hovered.chunk;
  const ChunkKind generated = generated_kind(state, chunk);
  // Placement is worked out from the generated kind, because a chunk's current kind may be Pending
  // or Settled and no longer tells what was decided for it.
  const Placement placement = placement_for(generated, chunk.origin);
  // Null as long as the entity carries no outcome, which the lines below report as "not asked
  // yet".
  const UserBuildOutcome* outcome = world.get<UserBuildOutcome>(hovered.entity);
  // Mixed chunks count as settled without being marked so, since they take no user build and have
  // nothing to wait for.
  const bool settled = chunk.kind == ChunkKind::Settled || chunk.kind == ChunkKind::Mixed;

  // Later tests override earlier ones, so a loaded user build wins over the other sources. A
  // settled chunk whose file was missing, with no structure placed, reads "generated, settled".
  std::string_view source = "generated";
  if (chunk.kind == ChunkKind::Settled && placement == Placement::Build) source = "built structure by the roll";
  if (outcome && outcome->kind == UserBuildOutcome::loaded) source = "user build";
  std::string_view progress = "not placed yet";
  if (chunk.kind == ChunkKind::Pending) progress = "waiting for its user build";
  if (settled) progress = "settled";
  out.append(chunk_kind_words(generated)).append(", ").append(source).append(", ").append(progress).append("\n");

  out.append(user_build_path(chunk.origin)).append(": ");
  // Build and Keep come first because such chunks do not ask for a file. Pending is tested before
  // the outcome, so a chunk that is waiting reads "loading" even if it already carries an outcome.
  if (placement == Placement::Build) {
    out.append(chunk.kind == ChunkKind::Settled ? "not asked, a built structure stands here" : "not asked yet");
  } else if (placement == Placement::Keep) {
    out.append("not asked, mixed chunks take none");
  } else if (chunk.kind == ChunkKind::Pending) {
    out.append("loading");
  } else if (!outcome) {
    out.append("not asked yet");
  } else if (outcome->kind == UserBuildOutcome::loaded) {
    out.append("loaded");
  } else if (outcome->kind == UserBuildOutcome::missing) {
    out.append("missing");
  } else {
    out.append("failed: ").append(outcome->reason);
  }
  out.append("\n");

  const EditState* edits = world.has_resource<EditState>() ? &world.resource<EditState>() : nullptr;
  // The remaining line tells what painting here would do, so it appears only while edit mode is
  // on.
  if (!edits || !edits->active) return;
  if (placement == Placement::Keep) {
    out.append("editing: mixed chunks take no drawing, painting here does nothing\n");
  } else if (placement == Placement::Build) {
    out.append("editing: a built structure stands here, painting here does nothing\n");
  } else {
    // Looked up with find, as a chunk without an entry simply has no edits; that case counts as
    // saved.
    const auto edited = edits->core.chunks.find(chunk_key(chunk.origin));
    const bool unsaved = edited != edits->core.chunks.end() && edited->second.unsaved();
    out.append(unsaved ? "editing: this chunk has unsaved edits\n" : "editing: paint here\n");
  }
}

// Edit mode's state beyond the chunk under the pointer.
void describe_edits(std::string& out, engine::World& world) {
  // edits.active is not asked, so unsaved edits and the last save report stay visible after edit
  // mode is switched off.
  if (!world.has_resource<EditState>()) return;
  const EditState& edits = world.resource<EditState>();
  const std::size_t unsaved = unsaved_chunks(edits.core);
  if (unsaved > 0) append(out, "%zu chunk%s with unsaved edits\n", unsaved, unsaved == 1 ? "" : "s");
  if (!edits.save_report.empty()) out.append("last save: ").append(edits.save_report).append("\n");
}

void describe_pointer(std::string& out, InfoPanelState& state, engine::World& world, const engine::Mouse& mouse,
                      const engine::PrimaryWindow& window, const CameraProps& props) {
  if (!mouse.inside()) {
    out.append("pointer outside the window\n");
    return;
  }
  const engine::Transform* camera = nullptr;
  const engine::OrthographicProjection* projection = nullptr;
  engine::Query<engine::Camera2d, engine::Transform, engine::OrthographicProjection>(world).each(
      [&](engine::Entity, engine::Camera2d&, engine::Transform& t, engine::OrthographicProjection& p) {
        // The first camera wins. The pointers are used only further down in this function, before
        // anything could add or remove entities.
        if (!camera) {
          camera = &t;
          projection = &p;
        }
      });
  if (!camera) return;
  const engine::Vec2 at = camera_at_pixel(*camera, *projection, static_cast<float>(window.width),
                                          static_cast<float>(window.height), mouse.x(), mouse.y());
  // Tile and chunk are both counted from the camera's anchor; only world_tile_at brings in the
  // origin, and its result may still lie beyond the world's edge.
  const RelativeTile tile = tile_at_camera(at);
  const RelativeChunk chunk = chunk_of_tile(tile);
  const UncheckedWorldTile unchecked = world_tile_at(props, tile);
  const std::optional<WorldTile> world_tile = inside_world(unchecked);
  // The unchecked coordinates are printed as signed 64-bit numbers, so a tile left of the world
  // shows as, say, -3 and not as a huge wrapped value.
  if (!world_tile) {
    append(out, "tile %lld, %lld: outside the world\n", static_cast<long long>(unchecked.x),
           static_cast<long long>(unchecked.y));
    append(out, "chunk %lld, %lld: outside the world\n", static_cast<long long>(chunk.x),
           static_cast<long long>(chunk.y));
    if (world.has_resource<EditState>() && world.resource<EditState>().active)
      out.append("editing: beyond the world, painting here does nothing\n");
    return;
  }
  const std::uint32_t ux = world_tile->x;
  const std::uint32_t uy = world_tile->y;
  append(out, "tile %u, %u (%08x, %08x)\n", ux, uy, ux, uy);
  // Brought to the 32-bit, anchor-relative form that ChunkComponent::pos has, so the two can be
  // compared below.
  const ChunkPos pos{static_cast<std::int32_t>(chunk.x), static_cast<std::int32_t>(chunk.y)};
  // Takes the tile's offset within its chunk off the world tile, which leaves the chunk's first
  // tile. With relative tile 6 in chunk 0, the offset is 6 - 0 = 6 and 40000006 becomes 40000000.
  const std::uint32_t ox = ux - static_cast<std::uint32_t>(tile.x - chunk.x * chunk_tiles);
  const std::uint32_t oy = uy - static_cast<std::uint32_t>(tile.y - chunk.y * chunk_tiles);
  append(out, "chunk %d, %d at %08x, %08x\n", pos.x, pos.y, ox, oy);

  Hovered hovered;
  // Goes through all loaded chunks. Finding none is normal, for instance when the view reaches
  // beyond the streamed window.
  engine::Query<ChunkComponent>(world).each([&](engine::Entity e, ChunkComponent& c) {
    if (c.pos == pos) hovered = Hovered{e, c};
  });
  if (hovered.entity.is_null()) {
    out.append("not loaded\n");
    return;
  }
  describe_chunk(out, state, world, hovered);
}

}  // namespace

// The InfoPanel marker is how update_info_panel finds this entity again. The text starts empty and
// stays so until F3 is pressed.
void setup_info_panel(engine::Commands& commands, engine::AssetServer& assets) {
  engine::TextSection section;
  section.font = assets.load<engine::Font>(overlay_font_path);
  section.font_size = info_panel_font_size;
  section.color = engine::Color{1.0f, 1.0f, 1.0f, 1.0f};
  engine::UiNode node;
  node.left = panel_padding;
  node.top = 2.0f * panel_padding;
  node.backdrop = panel_backdrop;
  node.padding = panel_padding;
  commands.spawn(engine::Text{{std::move(section)}}, node, InfoPanel{});
}

void update_info_panel(engine::Res<engine::Keyboard> keyboard, engine::Res<engine::Mouse> mouse,
                       engine::Res<engine::PrimaryWindow> window, engine::Res<engine::Time> time,
                       engine::Res<CameraProps> props, engine::ResMut<InfoPanelState> state_param,
                       engine::World& world) {
  InfoPanelState& state = state_param.write();
  // Counted while the panel is hidden too, so a rate is usually ready when it opens.
  state.frames += 1;
  state.seconds += time->delta_seconds;
  // Neither division can be by zero: seconds has reached the positive limit and frames is at least
  // 1. For 30 frames in 0.5 s, fps is 60 and frame_ms is 1000 * 0.5 / 30 = 16.7.
  if (state.seconds >= info_panel_stats_seconds) {
    state.measured = true;
    state.fps = static_cast<float>(state.frames) / state.seconds;
    state.frame_ms = 1000.0f * state.seconds / static_cast<float>(state.frames);
    state.frames = 0;
    state.seconds = 0.0f;
  }
  // Toggled before the text is built, so the panel appears or goes in the frame of the key press.
  if (keyboard->just_pressed(engine::keys::f3)) state.shown = !state.shown;

  // When hidden, the text stays empty and is still copied below, which is what clears the panel.
  state.text.clear();
  if (state.shown) {
    describe_pointer(state.text, state, world, *mouse, *window, *props);
    describe_edits(state.text, world);
    const float scale = [&] {
      // 1.0 stands when there is no camera; with several, the last one visited gives the zoom.
      float s = 1.0f;
      engine::Query<engine::Camera2d, engine::OrthographicProjection>(world).each(
          [&](engine::Entity, engine::Camera2d&, engine::OrthographicProjection& p) { s = p.scale; });
      return s;
    }();
    append(state.text, "camera origin %08x, %08x, zoom %.2f\n", props->origin_x, props->origin_y,
           static_cast<double>(scale));
    if (state.measured) {
      append(state.text, "%.1f fps, %.1f ms a frame", static_cast<double>(state.fps),
             static_cast<double>(state.frame_ms));
    } else {
      state.text.append("measuring the frame rate");
    }
    // The frame rate line ends without a newline, so the note brings its own in front and an empty
    // note leaves no blank line.
    if (const std::string& note = world.resource<GoToState>().note; !note.empty()) state.text.append("\n" + note);
  }

  engine::Entity overlay = engine::null_entity;
  // Looked up anew each frame, so no entity is remembered that may be gone; without an overlay,
  // below is set to the null entity.
  engine::Query<DebugComponent>(world).each([&](engine::Entity e, DebugComponent&) { overlay = e; });
  engine::Query<InfoPanel, engine::Text, engine::UiNode>(world).each(
      [&](engine::Entity, InfoPanel&, engine::Text& text, engine::UiNode& node) {
        node.below = overlay;
        if (!text.sections.empty() && text.sections.front().value != state.text)
          text.sections.front().value = state.text;
      });
}
