#pragma once
// Keeps the neighbourhood of the camera filled with generated chunks: a
// window of 16 x 10 chunk positions around the camera's chunk, 8 columns to
// the left and 7 to the right, 5 rows below and 4 above.
#include <cstddef>
#include <vector>

#include "base/worker_pool.h"
#include "engine/app.h"
#include "engine/render.h"
#include "viewer/camera.h"
#include "viewer/registry.h"
#include "world/generate.h"

inline constexpr int window_left = 8;
inline constexpr int window_right = 7;
inline constexpr int window_below = 5;
inline constexpr int window_above = 4;

// Generates the chunks that one frame finds missing on all the pool's
// threads. The generator is pure, and the results are spawned on the main
// thread in the window's order, so the world, entity ids included, is the
// same whatever the thread count.
struct ChunkGenerator {
  struct Request {
    ChunkPos pos;
    WorldTile origin;
  };

  explicit ChunkGenerator(std::size_t threads) : pool(threads) {}

  WorkerPool pool;
  // Scratch of one frame, kept to spare the allocation.
  std::vector<Request> requests;
  std::vector<GeneratedChunk> generated;
};

// Hands one generated chunk to spawn_chunk with its position, origin and kind.
void spawn_chunk_at(engine::Commands& commands, engine::AssetServer& assets, ChunkPos pos, WorldTile origin,
                    GeneratedChunk chunk);

// Every frame: records every position of each camera's window that the
// registry does not hold yet, and spawns a chunk there if it lies inside the
// world. Missing positions are all filled in the frame that finds them.
void spawn_chunks_around_camera(engine::Commands& commands, engine::AssetServer& assets,
                                engine::Query<engine::Camera2d, engine::Transform> cameras,
                                engine::Res<CameraProps> props, engine::ResMut<ChunkManager> manager,
                                engine::ResMut<ChunkGenerator> generator);
