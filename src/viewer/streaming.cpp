/*
 * Fills the gaps in each camera's window in two passes that share the generator's scratch vectors.
 * The first walks the window, records the positions new to the registry and requests those inside
 * the world. The second generates the requests on the pool and spawns the results in request
 * order.
 */
#include "viewer/streaming.h"

#include <utility>

#include "viewer/spawn.h"

void spawn_chunk_at(engine::Commands& commands, engine::AssetServer& assets, ChunkPos pos, WorldTile origin,
                    GeneratedChunk chunk) {
  // Moving the source out leaves kind untouched, so the order in which the arguments are evaluated
  // does not matter.
  spawn_chunk(commands, assets, ChunkComponent{pos, origin, chunk.kind}, std::move(chunk.source));
}

void spawn_chunks_around_camera(engine::Commands& commands, engine::AssetServer& assets,
                                engine::Query<engine::Camera2d, engine::Transform> cameras,
                                engine::Res<CameraProps> props, engine::ResMut<ChunkManager> manager,
                                engine::ResMut<ChunkGenerator> generator) {
  ChunkGenerator& gen = generator.write();
  gen.requests.clear();

  cameras.each([&](engine::Entity, engine::Camera2d&, engine::Transform& t) {
    const ChunkPos centre = chunk_at(t.translation.x, t.translation.y);
    for (std::int32_t y = centre.y - window_below; y <= centre.y + window_above; ++y) {
      for (std::int32_t x = centre.x - window_left; x <= centre.x + window_right; ++x) {
        const ChunkPos pos{x, y};
        // Where the windows of two cameras overlap, the second skips what the first recorded, so
        // no position is requested twice.
        if (manager->chunks.contains(pos)) continue;
        // Recorded even when it lies outside the world, so it is not tried again.
        manager.write().chunks.insert(pos);
        if (const auto origin = chunk_origin(props->origin_x, props->origin_y, pos)) {
          gen.requests.push_back({pos, *origin});
        }
      }
    }
  });
  if (gen.requests.empty()) return;

  // Sized before the pool starts: each job then assigns to its own slot and the vector does not
  // move meanwhile.
  gen.generated.resize(gen.requests.size());
  gen.pool.for_each_in_order(
      gen.requests.size(),
      [&gen](std::size_t i) { gen.generated[i] = generate_chunk(gen.requests[i].origin.x, gen.requests[i].origin.y); },
      [&](std::size_t i) {
        spawn_chunk_at(commands, assets, gen.requests[i].pos, gen.requests[i].origin, std::move(gen.generated[i]));
      });
  gen.generated.clear();
}
