#include "viewer/app.h"

#include <utility>

#include "builds/placement.h"
#include "builds/user_build_file.h"
#include "builds/userbuild.h"
#include "engine/image_layer.h"
#include "engine/render.h"
#include "engine/ui.h"
#include "viewer/builds_watch.h"
#include "viewer/camera.h"
#include "viewer/debug_overlay.h"
#include "viewer/despawn.h"
#include "viewer/edit_mode.h"
#include "viewer/info_panel.h"
#include "viewer/mouse_control.h"
#include "viewer/far_cover.h"
#include "viewer/far_view.h"
#include "viewer/go_to.h"
#include "viewer/placement_systems.h"
#include "viewer/registry.h"
#include "viewer/reload.h"
#include "viewer/streaming.h"
#include "viewer/window_keys.h"

void build_app(engine::App& app, std::size_t generation_threads) {
  engine::World& world = app.world();
  world.insert_resource(engine::TilemapRenderSettings{32, 32});
  app.assets().register_loader<UserBuildData>({std::string(user_build_data_extension)}, load_user_build_data,
                                              engine::MissingFile::expected);
  world.insert_resource(ChunkManager{});
  world.insert_resource(UserBuildManager{});
  world.insert_resource(CameraProps{});
  world.insert_resource(CameraStart{});
  world.insert_resource(ChunkGenerator(generation_threads));
  world.insert_resource(MouseDrag{});
  world.insert_resource(InfoPanelState{});
  world.insert_resource(chunk_grid());
  world.insert_resource(UserBuildsWatch{});
  world.insert_resource(GoToState{});
  world.insert_resource(EditState{});
  world.insert_resource(engine::WorldBoxes{});

  app.add_startup_system(startup);
  // First: while its prompt is open it takes the keys from everything below.
  app.add_startup_system(setup_go_to);
  app.add_system(go_to_prompt);
  // Escape quits, but asks first while edits are unsaved.
  app.add_system(quit_on_escape);
  app.add_system(movement);
  app.add_system(mouse_navigation);
  app.add_system(edit_input);
  app.add_system(save_edits);
  // Both removals come first among the chunk systems and take effect at once,
  // so that nothing below sees a chunk of a previous anchor or one that is
  // already gone for distance.
  app.add_system(despawn_if_camera_changed);
  app.add_system(despawn_outofrange_chunks);
  // Before placement, which then sees the regenerated chunks as fresh ones.
  app.add_startup_system(start_watching_user_builds);
  app.add_system(take_user_build_changes);
  app.add_system(reload_user_builds);
  app.add_system(spawn_chunks_around_camera);
  // Before placement, which then leaves edited chunks alone.
  app.add_system(show_edits);
  app.add_system(spawn_builds);
  app.add_system(spawn_user_builds);
  app.add_startup_system(setup_debug);
  app.add_system(update_debug);
  app.add_system(show_edit_marks);
  app.add_startup_system(setup_info_panel);
  app.add_system(update_info_panel);
  app.add_system(window_keys);

  // Beneath the streamed chunks: the world beyond them, from its own threads.
  world.insert_resource(engine::ImageLayer{});
  world.insert_resource(FarView(app.assets().root(), all_cores()));
  app.add_system(update_far_view);
  app.add_system(hide_chunks_under_far_view);
}
