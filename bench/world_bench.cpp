// World generation speed: one chunk end to end, and its two heavy stages.
#include <benchmark/benchmark.h>

#include <array>
#include <random>
#include <vector>

#include "world/cave.h"
#include "world/generate.h"
#include "world/noise.h"
#include "world/rock.h"

namespace {

// Origins from the start window and from random spots across the world, so
// that caves of every scale and shape are in the mix.
const std::vector<std::pair<std::uint32_t, std::uint32_t>>& origins() {
  static const auto list = [] {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> o;
    for (std::uint32_t cy = 0; cy < 16; ++cy)
      for (std::uint32_t cx = 0; cx < 32; ++cx) o.emplace_back(1073741696u + 16 * cx, 2161115056u + 16 * cy);
    std::mt19937 rng(1);
    std::uniform_int_distribution<std::uint32_t> any(1u << 20, 0xffffff00u);
    for (int i = 0; i < 512; ++i) o.emplace_back(any(rng), any(rng));
    return o;
  }();
  return list;
}

// A whole chunk as streaming makes it, on each instruction set (0 scalar,
// 1 AVX2, 2 AVX-512); streaming itself runs the fastest the processor has.
void BM_ChunkPipeline(benchmark::State& state) {
  const auto isa = static_cast<Isa>(state.range(0));
  if (!isa_available(isa)) {
    state.SkipWithError("this processor lacks the instruction set");
    return;
  }
  const auto& o = origins();
  std::size_t i = 0;
  for (auto _ : state) {
    const auto& [x, y] = o[i++ % o.size()];
    GeneratedChunk chunk = generate_chunk(x, y, isa);
    benchmark::DoNotOptimize(chunk);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ChunkPipeline)->ArgName("isa")->Arg(0)->Arg(1)->Arg(2);

// The tiles and kind of a chunk on each instruction set (0 scalar, 1 AVX2,
// 2 AVX-512), without the chunk object around them.
void BM_CaveTiles(benchmark::State& state) {
  const auto isa = static_cast<Isa>(state.range(0));
  if (!isa_available(isa)) {
    state.SkipWithError("this processor lacks the instruction set");
    return;
  }
  const auto& o = origins();
  std::array<Mineral, chunk_tiles * chunk_tiles> tiles;
  std::size_t i = 0;
  for (auto _ : state) {
    const auto& [x, y] = o[i++ % o.size()];
    benchmark::DoNotOptimize(generate_cave_tiles(x, y, tiles, isa));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CaveTiles)->ArgName("isa")->Arg(0)->Arg(1)->Arg(2);

void BM_NoiseField(benchmark::State& state) {
  const auto& o = origins();
  NoiseScratch scratch;
  std::size_t i = 0;
  for (auto _ : state) {
    const auto& [x, y] = o[i++ % o.size()];
    const auto amplitudes = cave_amplitudes(x);
    NoiseField field = build_noise(amplitudes, x, y, chunk_cave_tiles, chunk_cave_tiles, scratch);
    benchmark::DoNotOptimize(field);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_NoiseField);

void BM_Classify(benchmark::State& state) {
  // 400 values: the 20 x 20 request of a few fields, packed row after row and
  // classified in one run. Few enough to stay in the first-level cache, as a
  // freshly built field is in the pipeline.
  const auto& o = origins();
  std::vector<std::vector<float>> fields;
  for (std::size_t k = 0; k < 4; ++k) {
    NoiseScratch scratch;
    const auto& [x, y] = o[k * 301 % o.size()];
    const auto amplitudes = cave_amplitudes(x);
    const NoiseField f = build_noise(amplitudes, x, y, chunk_cave_tiles, chunk_cave_tiles, scratch);
    std::vector<float> rows;
    for (std::uint32_t j = 0; j < chunk_cave_tiles; ++j) {
      const float* row = f.values + 4 * f.xy_to_idx(x, y + j);
      rows.insert(rows.end(), row, row + 4 * chunk_cave_tiles);
    }
    fields.push_back(std::move(rows));
  }
  Mineral out[chunk_cave_tiles * chunk_cave_tiles];
  std::size_t i = 0;
  for (auto _ : state) {
    classify_run(fields[i++ % fields.size()].data(), chunk_cave_tiles * chunk_cave_tiles, out);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * chunk_cave_tiles * chunk_cave_tiles);
}
BENCHMARK(BM_Classify);

}  // namespace
