// Entity throughput: 160 chunk tilemaps with 256 tile children each, spawned
// through the command buffer and removed recursively, as one world reset does.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <span>
#include <vector>

#include "engine/app.h"
#include "engine/render.h"

namespace {

using namespace engine;

// Measures the cost per entity of filling and emptying a world through the command queue.
// spawn_chunks queues the work and hands back the tilemap entities; BM_SpawnDespawnChunks applies
// the queue, then removes the chunks through those same roots and applies again. Each half is
// timed with its own apply, so the two ways of spawning tiles can be compared on both.
constexpr int chunks = 160;
constexpr int tiles_per_chunk = 256;

// batched: the tiles go in as one spawn_children command, as the viewer
// spawns them; otherwise one spawn and one set_parent command per tile.
void spawn_chunks(Commands& commands, std::vector<Entity>& roots, bool batched) {
  roots.clear();
  for (int c = 0; c < chunks; ++c) {
    // The tiles and the storage need the tilemap's id before its components exist, so it is
    // reserved here and filled in by the insert below.
    const Entity tilemap = commands.reserve();
    TileStorage storage(16, 16);
    if (batched) {
      std::vector<Tile> tiles;
      tiles.reserve(tiles_per_chunk);
      for (std::uint32_t k = 0; k < tiles_per_chunk; ++k) {
        // y counts fastest, as with x * 16 + y in the other branch: k = 35 is tile {2, 3}.
        tiles.push_back(Tile{{k / 16, k % 16}, tilemap, k, Color{0.5f, 0.5f, 0.5f, 1.0f}, true, 0});
      }
      std::array<Entity, tiles_per_chunk> ids;
      commands.spawn_children(tilemap, std::move(tiles), std::span<Entity>(ids));
      // The ids are read before any apply, so spawn_children must have filled the span by the time
      // it returns.
      for (std::uint32_t k = 0; k < tiles_per_chunk; ++k) storage.set({k / 16, k % 16}, ids[k]);
    } else {
      for (std::uint32_t x = 0; x < 16; ++x) {
        for (std::uint32_t y = 0; y < 16; ++y) {
          const Entity tile = commands.spawn(Tile{{x, y}, tilemap, x * 16 + y, Color{0.5f, 0.5f, 0.5f, 1.0f}, true, 0});
          commands.set_parent(tile, tilemap);
          storage.set({x, y}, tile);
        }
      }
    }
    commands.insert(tilemap, Tilemap{16, 16, {16, 16}, {16, 16}, {0, 0}, {}, std::move(storage)},
                    Transform{{c * 256.0f, 0.0f, 0.0f}}, Visibility{});
    roots.push_back(tilemap);
  }
}

void BM_SpawnDespawnChunks(benchmark::State& state) {
  App app(".");
  Commands& commands = app.commands();
  std::vector<Entity> roots;
  double spawn_ns = 0;
  double despawn_ns = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    spawn_chunks(commands, roots, state.range(0) != 0);
    commands.apply();
    auto t1 = std::chrono::steady_clock::now();
    for (Entity root : roots) commands.despawn_recursive(root);
    commands.apply();
    auto t2 = std::chrono::steady_clock::now();
    spawn_ns += std::chrono::duration<double, std::nano>(t1 - t0).count();
    despawn_ns += std::chrono::duration<double, std::nano>(t2 - t1).count();
  }
  // One iteration makes 160 * 257 = 41,120 entities; the extra one per chunk is the tilemap
  // itself.
  const double entities = double(state.iterations()) * chunks * (tiles_per_chunk + 1);
  state.counters["ns_per_spawn"] = spawn_ns / entities;
  state.counters["ns_per_despawn"] = despawn_ns / entities;
  state.counters["entities"] = chunks * (tiles_per_chunk + 1);
}
BENCHMARK(BM_SpawnDespawnChunks)->ArgName("batched")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
