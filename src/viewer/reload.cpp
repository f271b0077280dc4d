#include "viewer/reload.h"

#include <utility>
#include <vector>

#include "builds/placement.h"
#include "viewer/view_geometry.h"
#include "world/generate.h"

void renew_user_build_chunks(engine::Commands& commands, engine::AssetServer& assets, UserBuildManager& user_builds,
                             ChunkGenerator& gen, const std::vector<RenewedChunk>& candidates) {
  if (candidates.empty()) return;
  // Settled chunks include built structures, which are not asked for a file;
  // telling them apart takes the generated kind, so every candidate is
  // generated again, on all of the generator's threads.
  gen.requests.clear();
  for (const RenewedChunk& c : candidates) gen.requests.push_back({c.pos, c.origin});
  gen.generated.resize(gen.requests.size());
  gen.pool.for_each_in_order(
      gen.requests.size(),
      [&gen](std::size_t i) { gen.generated[i] = generate_chunk(gen.requests[i].origin.x, gen.requests[i].origin.y); },
      [&](std::size_t i) {
        const RenewedChunk& c = candidates[i];
        GeneratedChunk& fresh = gen.generated[i];
        if (placement_for(fresh.kind, c.origin) != Placement::UserBuild) return;
        // Dropping the request lets go of its handle, so the file is read anew.
        user_builds.entries.erase(c.pos);
        commands.despawn_recursive(c.entity);
        spawn_chunk_at(commands, assets, c.pos, c.origin, std::move(fresh));
      });
  gen.generated.clear();
}

void reload_user_builds(engine::Commands& commands, engine::AssetServer& assets, engine::Res<engine::Keyboard> keyboard,
                        engine::Res<UserBuildsWatch> watch, engine::Res<engine::PrimaryWindow> window,
                        engine::ResMut<UserBuildManager> user_builds, engine::ResMut<ChunkGenerator> generator,
                        engine::World& world) {
  const bool all = keyboard->just_pressed(engine::keys::f5);
  const engine::BuildsChanges& changed = watch->to_read;
  if (!all && changed.empty()) return;

  // What the camera shows, in camera space.
  CameraRect shown{engine::Vec2{1.0f, 1.0f}, engine::Vec2{-1.0f, -1.0f}};
  engine::Query<engine::Camera2d, engine::Transform, engine::OrthographicProjection>(world).each(
      [&](engine::Entity, engine::Camera2d&, engine::Transform& t, engine::OrthographicProjection& p) {
        if (shown.low.x <= shown.high.x) return;
        shown = camera_rect_shown(t, p, static_cast<float>(window->width), static_cast<float>(window->height));
      });
  const engine::Vec2 low = shown.low;
  const engine::Vec2 high = shown.high;

  std::vector<RenewedChunk> candidates;
  engine::Query<ChunkComponent, engine::Transform>(world).each(
      [&](engine::Entity e, ChunkComponent& c, engine::Transform& t) {
        if (c.kind != ChunkKind::Pending && c.kind != ChunkKind::Settled) return;
        if (!all && !changed.contains(user_build_key(c.origin))) return;
        // A chunk covers half a tile before its translation to the rest of
        // its side after it.
        const float x0 = t.translation.x - static_cast<float>(half_tile_pixels);
        const float y0 = t.translation.y - static_cast<float>(half_tile_pixels);
        const auto side = static_cast<float>(pixels_per_chunk);
        if (x0 + side <= low.x || x0 >= high.x || y0 + side <= low.y || y0 >= high.y) return;
        candidates.push_back(RenewedChunk{e, c.pos, c.origin});
      });
  if (candidates.empty()) return;
  renew_user_build_chunks(commands, assets, user_builds.write(), generator.write(), candidates);
}
