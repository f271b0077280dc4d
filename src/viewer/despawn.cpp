#include "viewer/despawn.h"

#include <cmath>
#include <vector>

#include "viewer/console.h"

void despawn_outofrange_chunks(engine::Query<engine::Camera2d, engine::Transform> cameras,
                               engine::ResMut<ChunkManager> manager, engine::World& world) {
  // Collected first: removal reorders the component storage being walked.
  std::vector<engine::Entity> doomed;
  cameras.each([&](engine::Entity, engine::Camera2d&, engine::Transform& cam) {
    engine::Query<ChunkComponent, engine::Transform>(world).each(
        [&](engine::Entity e, ChunkComponent& chunk, engine::Transform& t) {
          const float dx = cam.translation.x - t.translation.x;
          const float dy = cam.translation.y - t.translation.y;
          const float distance = std::sqrt(dx * dx + dy * dy);
          if (!(distance > despawn_distance)) return;  // NaN stays too
          if (manager->chunks.contains(chunk.pos)) manager.write().chunks.erase(chunk.pos);
          doomed.push_back(e);
        });
  });
  // A chunk far from two cameras is listed twice; the second removal finds nothing.
  for (const engine::Entity e : doomed) world.despawn_recursive(e);
}

void despawn_if_camera_changed(engine::Res<CameraProps> props, engine::ResMut<ChunkManager> manager,
                               engine::ResMut<UserBuildManager> user_builds, engine::World& world) {
  if (!props.is_changed()) return;
  console_line(reset_line);

  // Collected first: removal reorders the component storage being walked.
  std::vector<engine::Entity> doomed;
  engine::Query<ChunkComponent>(world).each([&doomed](engine::Entity e, ChunkComponent&) { doomed.push_back(e); });
  for (const engine::Entity e : doomed) world.despawn_recursive(e);

  manager.write().chunks.clear();
  user_builds.write().entries.clear();
}
