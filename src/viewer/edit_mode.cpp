/*
 * Turns mouse and key input into edited wall pictures, saves them as user build files and swaps
 * the chunks in the world for ones that show the edits. edit_input changes EditState::core and
 * only flags a save; save_edits carries it out, and show_edits compares each edit's version with
 * the EditShown on the chunk's entity. A chunk whose edit entry has gone is handed back to normal
 * generation. What counts as unsaved also decides the outlines, the overlay line and whether
 * quitting asks first.
 */
#include "viewer/edit_mode.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "builds/placement.h"
#include "builds/user_build_file.h"
#include "builds/userbuild.h"
#include "viewer/debug_overlay.h"
#include "viewer/edit_save.h"
#include "viewer/placement_systems.h"
#include "viewer/reload.h"
#include "viewer/spawn.h"
#include "viewer/view_geometry.h"
#include "world/generate.h"

namespace {

namespace keys = engine::keys;

// The returned function keeps a reference to the state and must not outlive it; edit_input makes a
// new one each time it gets to work. A refusal is remembered in takes_drawing and later costs one
// lookup, while a chunk that takes a drawing is generated again on each call, because its walls
// may be needed.
PictureSource picture_source(EditState& state, std::filesystem::path assets_folder) {
  return [&state, folder = std::move(assets_folder)](WorldTile origin) -> std::optional<WallPicture> {
    const auto known = state.takes_drawing.find(chunk_key(origin));
    if (known != state.takes_drawing.end() && !known->second) return std::nullopt;
    GeneratedChunk generated = generate_chunk(origin.x, origin.y);
    const bool takes = placement_for(generated.kind, origin) == Placement::UserBuild;
    state.takes_drawing[chunk_key(origin)] = takes;
    if (!takes) return std::nullopt;
    // What the chunk shows: its file's picture when that can be placed.
    const UserBuildFile file = read_user_build_file(folder, origin);
    // Without a build from the file, drawing starts from the generated walls.
    if (file.build) return walls_of(*file.build);
    return walls_of(*generated.source);
  };
}

// The first camera that yields a tile decides; without a camera the result is empty.
std::optional<UncheckedWorldTile> tile_at_pixel(
    engine::Query<engine::Camera2d, engine::Transform, engine::OrthographicProjection>& cameras,
    const engine::PrimaryWindow& window, const CameraProps& props, float x, float y) {
  std::optional<UncheckedWorldTile> tile;
  cameras.each([&](engine::Entity, engine::Camera2d&, engine::Transform& t, engine::OrthographicProjection& p) {
    if (tile) return;
    const engine::Vec2 at =
        camera_at_pixel(t, p, static_cast<float>(window.width), static_cast<float>(window.height), x, y);
    tile = world_tile_at(props, tile_at_camera(at));
  });
  return tile;
}

// Does nothing without a stroke, so callers can call it freely before any step that needs the
// stroke closed. The clear gives the moved-from stroke a known empty state for the next one.
void end_stroke(EditState& state) {
  if (state.tool == EditState::Tool::none) return;
  finish_stroke(state.core, std::move(state.stroke));
  state.stroke.clear();
  state.tool = EditState::Tool::none;
}

// Strokes under way, started by a button going down in edit mode.
void follow_pointer(EditState& state, const PictureSource& source, const engine::Mouse& mouse, bool shift,
                    const std::optional<UncheckedWorldTile>& pressed_at,
                    const std::optional<UncheckedWorldTile>& pointer_at) {
  using Tool = EditState::Tool;
  // A second button pressed during a stroke is ignored. If both go down in one frame, left is
  // examined first and wins.
  if (state.tool == Tool::none) {
    for (const engine::MouseButton button : {engine::MouseButton::left, engine::MouseButton::right}) {
      if (!mouse.just_pressed(button) || !mouse.inside() || !pressed_at) continue;
      state.tool = shift ? Tool::rectangle : Tool::line;
      state.button = button;
      state.wall = button == engine::MouseButton::left;
      // The stroke begins where the button went down, not where the pointer is by now, so a quick
      // drag keeps its first tiles.
      state.start = *pressed_at;
      state.last = *pressed_at;
      state.quit_asked = false;
      paint_tile(state.core, source, state.start, state.wall, state.stroke);
      break;
    }
  }
  if (state.tool == Tool::none || !pointer_at) return;
  if (state.tool == Tool::line) {
    // Joins the last frame's tile to the present one, so a pointer that jumps from x = 3 to x = 9
    // in one frame is followed by a line and not by two dots.
    paint_line(state.core, source, state.last, *pointer_at, state.wall, state.stroke);
    state.last = *pointer_at;
  } else {
    // The rectangle follows the pointer until the button goes up.
    revert(state.core, source, state.stroke);
    // The changes just reverted must leave the stroke, or they would be recorded along with the
    // new rectangle.
    state.stroke.clear();
    if (paint_rectangle(state.core, source, state.start, *pointer_at, state.wall, state.stroke)) state.last = *pointer_at;
  }
  // Tested after painting, so that the frame of the release still adds its last stretch, and a
  // click within one frame makes a whole stroke.
  if (!mouse.pressed(state.button)) end_stroke(state);
}

void append_report(std::string& report, const std::string& more) {
  if (!report.empty()) report += "; ";
  report += more;
}

// Whether a streamed chunk asks for a user build, from what placement made of
// it: waiting for its file, or settled with an outcome of its file.
bool asks_for_drawing(engine::World& world, engine::Entity entity, const ChunkComponent& chunk) {
  if (chunk.kind == ChunkKind::Pending) return true;
  if (chunk.kind == ChunkKind::Settled) return world.get<UserBuildOutcome>(entity) != nullptr;
  // Placement has not handled this chunk yet, so its answer is worked out from the kind.
  return placement_for(chunk.kind, chunk.origin) == Placement::UserBuild;
}

std::string chunks_phrase(std::size_t n) { return std::to_string(n) + (n == 1 ? " chunk" : " chunks"); }

}  // namespace

void edit_input(engine::Res<engine::Keyboard> keyboard, engine::Res<engine::Mouse> mouse,
                engine::Res<engine::PrimaryWindow> window, engine::Res<CameraProps> props,
                engine::ResMut<EditState> state_param, engine::ResMut<engine::GridLines> grid,
                engine::AssetServer& assets,
                engine::Query<engine::Camera2d, engine::Transform, engine::OrthographicProjection> cameras) {
  const engine::Keyboard& keys_now = *keyboard;
  const bool shift = keys_now.pressed(keys::left_shift) || keys_now.pressed(keys::right_shift);
  // Keys as commands take the modifiers held when they went down.
  const auto with_ctrl = [&](engine::KeyCode k) { return keys_now.just_pressed_with_ctrl(k); };
  const auto plain = [&](engine::KeyCode k) { return keys_now.just_pressed(k) && !with_ctrl(k); };
  const bool toggles = plain(keys::e);
  const bool fills = state_param->active && plain(keys::f);
  const bool commands = with_ctrl(keys::z) || with_ctrl(keys::y) || with_ctrl(keys::s);
  // Leaves before write(), so that an idle frame does not mark the state as changed. A stroke
  // under way keeps the function running without any key.
  if (!toggles && !fills && !commands && !state_param->active && state_param->tool == EditState::Tool::none) return;

  EditState& state = state_param.write();
  const PictureSource source = picture_source(state, assets.root());
  if (toggles) {
    end_stroke(state);
    state.active = !state.active;
    // The grid shows while editing and goes back to what it was after.
    if (state.active) state.grid_was_visible = grid->visible;
    // With the grid hidden on entry, false is stored: the first E gives true, the second false ||
    // false, hidden again.
    const bool visible = state.active || state.grid_was_visible;
    if (grid->visible != visible) grid.write().visible = visible;
  }

  // Once the button of a stroke under way is up, the stroke ends at the place of the release;
  // pointer movement after it in the same frame is not painted.
  const bool held_or_went = mouse->pressed(state.button) || state.tool == EditState::Tool::none;
  const float x = held_or_went ? mouse->x() : mouse->released_x();
  const float y = held_or_went ? mouse->y() : mouse->released_y();
  const std::optional<UncheckedWorldTile> pointer_at = tile_at_pixel(cameras, *window, *props, x, y);
  if (state.active) {
    const std::optional<UncheckedWorldTile> pressed_at =
        tile_at_pixel(cameras, *window, *props, mouse->pressed_x(), mouse->pressed_y());
    follow_pointer(state, source, *mouse, shift, pressed_at, pointer_at);
  } else {
    end_stroke(state);
  }

  if (fills && mouse->inside() && pointer_at) {
    // Closing the stroke under way first keeps the fill a separate stroke for undo. Plain F fills
    // with wall, Shift+F with open space.
    end_stroke(state);
    Stroke filled;
    flood_fill(state.core, source, *pointer_at, !keys_now.just_pressed_with_shift(keys::f), filled);
    finish_stroke(state.core, std::move(filled));
    state.quit_asked = false;
  }
  if (commands) {
    // Shift at the moment Z went down decides between undo and redo. Z without Shift and Y in the
    // same frame do both, undo first.
    const bool redoes = with_ctrl(keys::y) || (with_ctrl(keys::z) && keys_now.just_pressed_with_shift(keys::z));
    const bool undoes = with_ctrl(keys::z) && !keys_now.just_pressed_with_shift(keys::z);
    if (undoes || redoes) {
      // An unfinished stroke is closed first, so that undo finds it in the history as the latest
      // one.
      end_stroke(state);
      state.quit_asked = false;
      if (undoes) undo(state.core, source);
      if (redoes) redo(state.core, source);
    }
    if (with_ctrl(keys::s)) state.save_wanted = true;
  }
  // A chunk back to what it showed goes back to its own picture.
  if (state.tool == EditState::Tool::none) drop_unchanged(state.core);
}

void save_edits(engine::ResMut<EditState> state_param, engine::AssetServer& assets,
                engine::ResMut<UserBuildsWatch> watch) {
  if (!state_param->save_wanted) return;
  EditState& state = state_param.write();
  state.save_wanted = false;
  // Saving during a drag ends the stroke; drawing on takes a new press.
  end_stroke(state);
  // In a fixed order, so that reports read the same every time.
  std::vector<EditedChunk*> unsaved;
  // These pointers lead into the map, so no chunk may be added or dropped until the save loop is
  // done with them; drop_unchanged therefore comes after it.
  for (auto& [key, chunk] : state.core.chunks)
    if (chunk.unsaved()) unsaved.push_back(&chunk);
  std::sort(unsaved.begin(), unsaved.end(), [](const EditedChunk* a, const EditedChunk* b) {
    return chunk_key(a->origin) < chunk_key(b->origin);
  });

  std::size_t saved = 0;
  std::string failures;
  for (EditedChunk* chunk : unsaved) {
    // A failure does not stop the other saves. The failed chunk keeps its old baseline, so it
    // still counts as unsaved and the next Ctrl+S tries it again.
    if (std::optional<Diagnostic> failed = save_user_build(assets.root(), chunk->origin, chunk->walls)) {
      std::fprintf(stderr, "cannot save %s\n", failed->message.c_str());
      append_report(failures, failed->message);
      continue;
    }
    ++saved;
    note_saved_here(watch.write(), assets.root(), chunk->origin);
    // Saved: the chunk is read from its file again (show_edits sees it go).
    chunk->baseline = chunk->walls;
  }
  std::fflush(stderr);
  drop_unchanged(state.core);

  state.save_report.clear();
  // With three unsaved chunks and one failure the report reads "saved 2 chunks; could not save 1
  // chunk, edits kept: ..." followed by the message. If all fail, it starts with "could not save".
  if (unsaved.empty()) state.save_report = "nothing to save";
  if (saved > 0) state.save_report = "saved " + chunks_phrase(saved);
  if (!failures.empty()) {
    append_report(state.save_report,
                  "could not save " + chunks_phrase(unsaved.size() - saved) + ", edits kept: " + failures);
  }
  state.quit_asked = false;
}

void show_edits(engine::Commands& commands, engine::AssetServer& assets, engine::ResMut<EditState> state,
                engine::ResMut<UserBuildManager> user_builds, engine::ResMut<ChunkGenerator> generator,
                engine::World& world) {
  // An empty edit map is not enough to leave: after the last edit is saved or undone, entities may
  // still carry EditShown and must be given back, so a remaining history keeps the walk going.
  if (state->core.chunks.empty() && state->core.undo.empty() && state->core.redo.empty()) return;
  std::vector<RenewedChunk> given_back;
  engine::Query<ChunkComponent>(world).each([&](engine::Entity entity, ChunkComponent& chunk) {
    const EditShown* shown = world.get<EditShown>(entity);
    const auto edited = state->core.chunks.find(chunk_key(chunk.origin));
    if (edited == state->core.chunks.end()) {
      // Only a chunk that showed an edit is given back; one that never did already has its own
      // picture.
      if (shown) given_back.push_back(RenewedChunk{entity, chunk.pos, chunk.origin});
      return;
    }
    // An entity showing version 4 of an edit now at version 5 is replaced; one fresh from
    // streaming has no EditShown and is replaced too.
    if (shown && shown->version == edited->second.version) return;
    // Settled at once, so that placement leaves the chunk alone this frame.
    chunk.kind = ChunkKind::Settled;
    // Forgets the chunk's registered user build, since the drawing now takes its place.
    if (user_builds->entries.contains(chunk.pos)) user_builds.write().entries.erase(chunk.pos);
    UserBuildDecode picture = UserBuild::decode(chunk_tiles, chunk_tiles,
                                                UserBuildData{picture_text(edited->second.walls)});
    // Despawn and spawn go through the command buffer, so the walk over the chunks is not
    // disturbed; the old entity stays until the commands are applied.
    commands.despawn_recursive(entity);
    const engine::Entity placed = spawn_chunk(commands, assets, ChunkComponent{chunk.pos, chunk.origin, ChunkKind::Settled},
                                              std::move(picture.build));
    // The outcome also makes asks_for_drawing answer yes for this settled chunk, so its outline
    // remains that of a chunk that takes a drawing.
    commands.insert(placed, EditShown{edited->second.version}, UserBuildOutcome{UserBuildOutcome::loaded, {}});
  });
  renew_user_build_chunks(commands, assets, user_builds.write(), generator.write(), given_back);
}

// The question before quitting comes first and leaves out the save report. The report is only ever
// added to another text, as in "editing, nothing unsaved; saved 2 chunks"; outside edit mode with
// nothing unsaved the line stays empty.
std::string edit_overlay_line(const EditState& state) {
  const std::size_t unsaved = unsaved_chunks(state.core);
  if (state.quit_asked && unsaved > 0) {
    return chunks_phrase(unsaved) + " with unsaved edits: Escape again quits without saving, Ctrl+S saves";
  }
  std::string line;
  if (state.active) {
    line = unsaved > 0 ? "editing, " + chunks_phrase(unsaved) + " with unsaved edits" : "editing, nothing unsaved";
  } else if (unsaved > 0) {
    line = chunks_phrase(unsaved) + " with unsaved edits (Ctrl+S saves)";
  }
  if (!line.empty() && !state.save_report.empty()) line += "; " + state.save_report;
  return line;
}

// Builds the whole list of boxes anew and writes it only if it differs. Outside edit mode the list
// is empty, which removes the boxes left from editing.
void show_edit_marks(engine::Res<EditState> state_param, engine::ResMut<engine::WorldBoxes> boxes,
                     engine::Res<ChunkManager> chunks, engine::World& world) {
  std::vector<engine::WorldBox> next;
  if (state_param->active) {
    const EditState& state = *state_param;
    const auto box_at = [](ChunkPos pos) {
      // Tiles are centred on their grid points, so a chunk's square begins half a tile before its
      // first tile's centre: chunk 0 runs from -half_tile_pixels to pixels_per_chunk -
      // half_tile_pixels.
      const float x0 = static_cast<float>(pos.x) * pixels_per_chunk - static_cast<float>(half_tile_pixels);
      const float y0 = static_cast<float>(pos.y) * pixels_per_chunk - static_cast<float>(half_tile_pixels);
      return engine::WorldBox{{x0, y0}, {x0 + pixels_per_chunk, y0 + pixels_per_chunk}};
    };
    std::unordered_set<ChunkPos, ChunkPosHash> present;
    engine::Query<ChunkComponent>(world).each([&](engine::Entity entity, ChunkComponent& chunk) {
      present.insert(chunk.pos);
      engine::WorldBox box = box_at(chunk.pos);
      const auto edited = state.core.chunks.find(chunk_key(chunk.origin));
      if (edited != state.core.chunks.end() && edited->second.unsaved()) {
        box.edge = unsaved_edge;
      } else if (asks_for_drawing(world, entity, chunk)) {
        box.edge = takes_drawing_edge;
      } else {
        box.fill = refused_fill;
      }
      next.push_back(box);
    });
    // Positions streaming handled without a chunk lie beyond the world.
    for (const ChunkPos pos : chunks->chunks) {
      if (present.contains(pos)) continue;
      engine::WorldBox box = box_at(pos);
      box.fill = refused_fill;
      next.push_back(box);
    }
    // Neither the entity storage nor the hash set promises an order. Sorting by row, then column,
    // lets an unchanged view compare equal below.
    std::sort(next.begin(), next.end(), [](const engine::WorldBox& a, const engine::WorldBox& b) {
      return a.min.y != b.min.y ? a.min.y < b.min.y : a.min.x < b.min.x;
    });
  }
  if (next != boxes->boxes) boxes.write().boxes = std::move(next);

  const std::string line = edit_overlay_line(*state_param);
  engine::Query<DebugComponent, engine::Text>(world).each([&](engine::Entity, DebugComponent&, engine::Text& text) {
    if (text.sections.empty()) return;
    // Added once, as a copy of the first section, so that it shares its font and colour and
    // differs in size.
    if (text.sections.size() < 2) {
      engine::TextSection second = text.sections.front();
      second.font_size = edit_overlay_font_size;
      second.value.clear();
      text.sections.push_back(std::move(second));
    }
    // The line break sets the text under the registry counts. With nothing to tell, the section
    // stays and is only emptied.
    const std::string value = line.empty() ? std::string() : "\n" + line;
    if (text.sections[1].value != value) text.sections[1].value = value;
  });
}

// Escape counts only in a focused window, a close request in any. With unsaved edits the first
// request sets quit_asked and the second closes; a new stroke, fill, undo, redo or save clears the
// flag, so after Escape and Ctrl+Z the next Escape asks again if edits remain.
void quit_on_escape(engine::Res<engine::Keyboard> keyboard, engine::ResMut<engine::PrimaryWindow> window,
                    engine::ResMut<EditState> state) {
  if (!window->open) return;
  // Remembered before the flag is cleared; left set, a single click on the close button would
  // count again in the next frame as the second request.
  const bool close_requested = window->close_requested;
  if (!close_requested && !(window->focused && keyboard->just_pressed(keys::escape))) return;
  // The close button asks like Escape: once more closes.
  if (close_requested) window.write().close_requested = false;
  if (unsaved_chunks(state->core) > 0 && !state->quit_asked) {
    state.write().quit_asked = true;
    return;
  }
  window.write().open = false;
}
