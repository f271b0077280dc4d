/*
 * Turns key presses into camera jumps, clipboard copies and background searches, with GoToState
 * holding all that lasts from one frame to the next. Each frame go_to_prompt first collects a
 * finished search, then serves either the open prompt or the shortcuts, and last refreshes the
 * prompt's text entity, which setup_go_to must have spawned. Enter runs submit, which ends in
 * go_to_tile for a place or start_find for a search. A search's hits come back some frames later
 * through take_search_result, and show_hit moves the camera to them. Outcomes are told in
 * state.note, which the information panel prints.
 */
#include "viewer/go_to.h"

#include <cstdio>
#include <thread>

#include "base/worker_pool.h"
#include "maps/build_index.h"
#include "maps/place.h"
#include "viewer/debug_overlay.h"
#include "viewer/view_geometry.h"

namespace {

namespace keys = engine::keys;

constexpr std::string_view prompt_label = "Go to: ";
constexpr std::string_view find_word = "find ";
constexpr float prompt_font_size = 20.0f;
constexpr float prompt_padding = 6.0f;

// Drops the last character, a whole UTF-8 sequence.
void erase_last(std::string& text) {
  while (!text.empty()) {
    const auto byte = static_cast<unsigned char>(text.back());
    text.pop_back();
    // Continuation bytes have the form 10xxxxxx, so the loop goes on until it has removed a byte
    // of another form, the lead byte. For c3 a9, a9 & c0 is 80 and the loop continues; c3 & c0 is
    // c0 and it stops. Empty text stays empty.
    if ((byte & 0xc0) != 0x80) return;
  }
}

// What the keyboard typed, without line breaks and other control characters
// a paste may bring.
void append_typed(std::string& text, const std::string& typed) {
  for (const char c : typed) {
    // Without the cast, where char is signed, the bytes of multi-byte UTF-8 characters (0x80 and
    // up) would be negative, compare below 0x20 and be dropped.
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) text += c;
  }
}

// The world tile at the centre of the window, or under the pointer.
std::optional<WorldTile> tile_at(const CameraProps& props, GoToCameras& cameras, const engine::PrimaryWindow& window,
                                 const engine::Mouse* pointer) {
  std::optional<WorldTile> found;
  cameras.each([&](engine::Entity, engine::Camera2d&, engine::Transform& t, engine::OrthographicProjection& p) {
    // The first camera whose tile lies inside the world decides; one that looks outside leaves
    // found empty and the next is tried. Without a camera the result is empty too.
    if (found) return;
    engine::Vec2 at{t.translation.x, t.translation.y};
    if (pointer) {
      at = camera_at_pixel(t, p, static_cast<float>(window.width), static_cast<float>(window.height), pointer->x(),
                           pointer->y());
    }
    // The tile is counted from the anchor in props, so the sum with the origin can fall outside
    // the world; inside_world turns that into an empty result.
    found = inside_world(world_tile_at(props, tile_at_camera(at)));
  });
  return found;
}

std::string distance_words(const FindHit& hit) {
  char words[64];
  std::snprintf(words, sizeof words, "%.1f chunks away", hit.distance());
  return words;
}

// Needs state.current to be an index into state.hits, which the callers see to. No scale is passed
// on, so the zoom stays as the user has it. The note counts from 1: current 0 of 32 hits reads "1
// of 32".
void show_hit(GoToState& state, engine::ResMut<CameraProps>& props, GoToCameras& cameras) {
  const FindHit& hit = state.hits[state.current];
  go_to_tile(props, cameras, hit.origin);
  state.note = "found " + std::string(find_what_name(state.what)) + " " + std::to_string(state.current + 1) + " of " +
               std::to_string(state.hits.size()) + " at " + place_text(hit.origin) + ", " + distance_words(hit) +
               " (N next, Shift+N back)";
}

void start_find(GoToState& state, FindWhat what, WorldTile from, const std::filesystem::path& assets) {
  // The old search must be told to stop before state.search is replaced below: the last future of
  // a std::async task waits in its destructor for the task to end, so a search left running would
  // hold up this frame until it was done.
  if (state.cancel) state.cancel->store(true);
  state.what = what;
  state.searched_from = from;
  state.hits.clear();
  state.current = 0;
  // Each search has a flag of its own, so starting a new one cannot revive the old. The lambda
  // copies the shared pointer and the other values it needs, and never touches state, which the
  // main thread goes on changing.
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  state.cancel = cancel;
  state.search = std::make_shared<std::future<std::vector<FindHit>>>(std::async(std::launch::async, [=] {
    const auto builds = BuildIndex::read(assets);
    WorkerPool pool(all_cores());
    const FindQuery query{what, from, find_within_chunks, static_cast<std::uint32_t>(find_hits_kept)};
    // The callback returns false once the flag is set; this is how a cancel reaches the running
    // search.
    return find_nearest(query, *builds, pool, [&](std::uint32_t, std::uint32_t) { return !cancel->load(); });
  }));
  state.note = "finding the nearest " + std::string(find_what_name(what)) + " from " + place_text(from) + "...";
}

// Enter: a place to go to, or a find to start; the prompt stays open with
// the reason when the text is neither.
void submit(GoToState& state, engine::ResMut<CameraProps>& props, GoToCameras& cameras,
            const engine::PrimaryWindow& window, const std::filesystem::path& assets) {
  // text, and word below, are views into state.typed, so that string may be cleared only after
  // their last use, at the end.
  std::string_view text = state.typed;
  while (text.starts_with(' ')) text.remove_prefix(1);
  // find_word ends in a space, so "find" alone is read as a place. Extra spaces around the word
  // are trimmed: "  find  x " looks up "x".
  if (text.starts_with(find_word)) {
    std::string_view word = text.substr(find_word.size());
    while (word.starts_with(' ')) word.remove_prefix(1);
    while (word.ends_with(' ')) word.remove_suffix(1);
    const auto what = find_what_named(word);
    if (!what) {
      state.note = "cannot find \"" + std::string(word) + "\": one of " + find_what_list();
      return;
    }
    // No pointer is passed: a find starts from the centre of the window, wherever the mouse is.
    const auto from = tile_at(*props, cameras, window, nullptr);
    if (!from) {
      state.note = "the centre of the window lies outside the world";
      return;
    }
    start_find(state, *what, *from, assets);
  } else {
    const auto place = read_place(text);
    if (const auto* error = std::get_if<Diagnostic>(&place)) {
      state.note = error->message;
      return;
    }
    go_to_tile(props, cameras, std::get<Place>(place).tile, std::get<Place>(place).scale);
    state.note = "went to " + place_text(std::get<Place>(place).tile);
  }
  state.open = false;
  state.typed.clear();
}

void take_search_result(GoToState& state, engine::ResMut<CameraProps>& props, GoToCameras& cameras) {
  // A wait of zero seconds only polls, so a frame never blocks on a search that is still running.
  if (!state.search || state.search->wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
  state.hits = state.search->get();
  // get() may be called only once on a future, so the search is dropped as soon as its hits are
  // taken. state.current is still 0 from start_find, since stepping needs hits and there were
  // none, so the nearest hit is shown first.
  state.search.reset();
  state.cancel.reset();
  if (state.hits.empty()) {
    state.note = "no " + std::string(find_what_name(state.what)) + " within " + std::to_string(find_within_chunks) +
                 " chunks of " + place_text(state.searched_from);
    return;
  }
  show_hit(state, props, cameras);
}

}  // namespace

// The flag is set before the members go, because destroying the last future of a running search
// waits for it. A moved-from state has a null cancel, so its destruction does not stop the search
// that moved on.
GoToState::~GoToState() {
  if (cancel) cancel->store(true);
}

// The section's value stays empty and node.left unset here: go_to_prompt finds the entity by its
// GoToPromptText marker and fills in both.
void setup_go_to(engine::Commands& commands, engine::AssetServer& assets) {
  engine::TextSection section;
  section.font = assets.load<engine::Font>(overlay_font_path);
  section.font_size = prompt_font_size;
  section.color = engine::Color{1.0f, 1.0f, 1.0f, 1.0f};
  engine::UiNode node;
  node.top = prompt_padding;
  node.backdrop = engine::Color{0.0f, 0.0f, 0.0f, 0.8f};
  node.padding = prompt_padding;
  commands.spawn(engine::Text{{std::move(section)}}, node, GoToPromptText{});
}

void go_to_tile(engine::ResMut<CameraProps>& props, GoToCameras& cameras, WorldTile tile, std::optional<double> scale) {
  // The anchor and the offset from it belong together: place.x and place.y are right only under
  // place.props, so the translation is written even when the anchor stays.
  const CameraPlace place = camera_place_of(tile);
  if (props->origin_x != place.props.origin_x || props->origin_y != place.props.origin_y) props.write() = place.props;
  cameras.each([&](engine::Entity, engine::Camera2d&, engine::Transform& t, engine::OrthographicProjection& p) {
    t.translation.x = place.x;
    t.translation.y = place.y;
    if (scale) p.scale = static_cast<float>(*scale);
  });
}

void go_to_prompt(engine::ResMut<engine::Keyboard> keyboard, engine::ResMut<engine::TextInput> text,
                  engine::ResMut<engine::Clipboard> clipboard, engine::Res<engine::Mouse> mouse,
                  engine::Res<engine::PrimaryWindow> window, engine::ResMut<CameraProps> props,
                  engine::ResMut<GoToState> state_param, engine::AssetServer& assets, GoToCameras cameras,
                  engine::Query<GoToPromptText, engine::Text, engine::UiNode> prompts) {
  GoToState& state = state_param.write();
  // Runs before the keys are read, so a hit that arrives in this frame has already moved the
  // camera when Ctrl+C asks for a tile.
  take_search_result(state, props, cameras);
  const engine::Keyboard& keys_now = *keyboard;
  const bool was_open = state.open;

  if (state.open) {
    append_typed(state.typed, text->typed);
    // All text typed in the frame is appended before its erasures are applied: "ab" with one
    // erasure leaves "a". Both come before Enter is tested, so submit sees the whole line.
    for (std::uint32_t i = 0; i < text->erased; ++i) erase_last(state.typed);
    if (keys_now.just_pressed(keys::escape)) {
      state.open = false;
      state.typed.clear();
    } else if (keys_now.just_pressed(keys::enter)) {
      submit(state, props, cameras, *window, assets.root());
    }
  } else if (keys_now.just_pressed_with_ctrl(keys::g)) {
    state.open = true;
    state.typed.clear();
  } else if (keys_now.just_pressed_with_ctrl(keys::c)) {
    // With the pointer outside the window, null makes tile_at take the centre of the window
    // instead.
    const auto tile = tile_at(*props, cameras, *window, mouse->inside() ? &*mouse : nullptr);
    if (tile) {
      const bool link = keys_now.just_pressed_with_shift(keys::c);
      clipboard.write().copy = link ? place_link(*tile) : place_text(*tile);
      state.note = "Ctrl+C copied " + clipboard->copy + (link ? "" : " (Ctrl+Shift+C: the quorven: link)");
    }
  } else if (keys_now.just_pressed(keys::n) && !keys_now.just_pressed_with_ctrl(keys::n) && !state.hits.empty()) {
    // Stepping stops at both ends and does not wrap: with 3 hits, N at current 2 does nothing. The
    // hits outlive the prompt and last until the next find clears them.
    const bool back = keys_now.just_pressed_with_shift(keys::n);
    if (!back && state.current + 1 < state.hits.size()) {
      ++state.current;
      show_hit(state, props, cameras);
    } else if (back && state.current > 0) {
      --state.current;
      show_hit(state, props, cameras);
    }
  }

  // The prompt takes the keys of every frame it is open in, the one that
  // opens it included, so that typing neither pans nor toggles anything.
  const bool took_keys = was_open || state.open;
  if (took_keys) {
    // Done only after the handling above, since keys_now refers to this same keyboard and would
    // lose its Enter or Escape.
    engine::Keyboard& taken = keyboard.write();
    taken.release_all();
    taken.begin_frame();
  }
  if (text->wanted != state.open) text.write().wanted = state.open;

  // The underscore stands for the cursor: typed "12" shows as "Go to: 12_". A closed prompt gives
  // an empty string, which blanks the text.
  const std::string shown = state.open ? std::string(prompt_label) + state.typed + "_" : std::string();
  prompts.each([&](engine::Entity, GoToPromptText&, engine::Text& t, engine::UiNode& node) {
    const float left = 0.5f * static_cast<float>(window->width);
    if (node.left != left) node.left = left;
    if (!t.sections.empty() && t.sections.front().value != shown) t.sections.front().value = shown;
  });
}
