#pragma once
// The nearest chunks of a kind to a place: what `quorven-map find`, the
// viewer's "find" prompt and the map page's search ask.
//
//   const auto hits = find_nearest({FindWhat::PoiBuild, {0x40000000, 0x80d00000}}, *builds, pool);
//
// Distances are between chunk origins, in chunks, from the chunk holding the
// place. The search looks at square rings of chunks around it, nearest ring
// first, each ring spread over the pool's threads, and stops as soon as no
// chunk further out can come before the hits it has.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "maps/build_index.h"
#include "world/chunk.h"
#include "world/chunk_kind.h"

class WorkerPool;

enum class FindWhat : std::uint8_t {
  Poi,        // generated as a point of interest
  Open,       // generated all open
  Solid,      // generated all solid
  PoiBuild,   // a point of interest rolled into a fixed built structure
  OpenBuild,  // an open chunk rolled into a fixed built structure
  Asks,       // takes a user build
  UserBuild,  // takes a user build, and its file is placed
  Failed,     // takes a user build, and its file is there but refused
};

// The words people type, "poi" .. "failed", in the order above.
std::optional<FindWhat> find_what_named(std::string_view word);
std::string_view find_what_name(FindWhat what);
// "poi, open, solid, poi-build, open-build, asks, user-build, failed"
std::string find_what_list();

// Whether the chunk at this origin, generated as `kind`, is one; user builds
// are looked up in `builds`.
bool chunk_is(FindWhat what, ChunkKind kind, WorldTile origin, const BuildIndex& builds);

struct FindQuery {
  FindWhat what = FindWhat::Poi;
  WorldTile near;
  std::uint32_t within = 1000;  // chunks: no hit lies farther
  std::uint32_t count = 1;      // hits wanted
};

struct FindHit {
  WorldTile origin;
  ChunkKind kind = ChunkKind::Mixed;  // as generated
  std::uint64_t distance_squared = 0;  // in chunks squared
  double distance() const;
  friend bool operator==(const FindHit&, const FindHit&) = default;
};

// Nearest first; of hits equally far, the lower row first, then the one
// further left. Fewer than count when the bound or the world's edge leaves
// fewer. progress(rings done, rings in all) is called on the calling thread
// after each batch of rings; when it returns false the search stops there
// with the hits found so far.
using FindProgress = std::function<bool(std::uint32_t done, std::uint32_t total)>;
std::vector<FindHit> find_nearest(const FindQuery& query, const BuildIndex& builds, WorkerPool& pool,
                                  const FindProgress& progress = {});

// The chunk origin holding a world tile.
WorldTile chunk_origin_of(WorldTile tile);

// One line of `quorven-map find`: "40001230 80d0ff00 Poi 3.6 quorven --at 0x40001230,0x80d0ff00".
std::string find_hit_line(const FindHit& hit);
// The hits as the JSON /api/find answers: {"what":..,"near":{"x":..,"y":..},
// "within":..,"hits":[{"x":..,"y":..,"hex":[..,..],"kind":..,"distance":..,"link":..}]}.
std::string find_hits_json(const FindQuery& query, std::span<const FindHit> hits);
