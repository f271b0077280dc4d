/*
 * Finds the chunks nearest to a place that meet a condition, and writes such hits as a text line
 * or as JSON. A search takes one of two routes: conditions that need a user build's file walk the
 * entries of the build index, while the others generate chunks ring by ring on the pool. Both
 * routes test a chunk with chunk_is and rank with comes_first, so hits have the same meaning and
 * order on either. Distances stay squared integers until they are printed.
 */
#include "maps/find.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "base/worker_pool.h"
#include "builds/placement.h"
#include "maps/place.h"
#include "world/generate.h"

namespace {

// Indexed by the value of FindWhat, and find_what_named casts the index back, so this order and
// the enum's must change together.
constexpr std::array<std::string_view, 8> what_names = {"poi",        "open", "solid",      "poi-build",
                                                        "open-build", "asks", "user-build", "failed"};

constexpr std::int64_t world_chunks = std::int64_t{1} << 28;  // on either axis

// A chunk counted in chunks from the world's corner.
struct ChunkSpot {
  // Signed and wider than a tile coordinate, so that a step left of or below the world gives a
  // negative number that can be tested instead of wrapping.
  std::int64_t x;
  std::int64_t y;
};

WorldTile origin_of(ChunkSpot spot) {
  // The casts lose nothing for a spot inside the world: the last chunk starts at (2^28 - 1) * 16 =
  // 4294967280.
  return {static_cast<std::uint32_t>(spot.x * chunk_tiles), static_cast<std::uint32_t>(spot.y * chunk_tiles)};
}

// Two different origins never tie, so sorting gives one result whatever order the hits were
// collected in.
bool comes_first(const FindHit& a, const FindHit& b) {
  if (a.distance_squared != b.distance_squared) return a.distance_squared < b.distance_squared;
  if (a.origin.y != b.origin.y) return a.origin.y < b.origin.y;
  return a.origin.x < b.origin.x;
}

// The chunks of rings [first, last) around the centre that lie in the world
// and within the bound, ring by ring.
std::vector<ChunkSpot> ring_chunks(ChunkSpot centre, std::int64_t first, std::int64_t last, std::uint64_t bound_squared) {
  std::vector<ChunkSpot> spots;
  const auto add = [&](std::int64_t dx, std::int64_t dy) {
    const ChunkSpot spot{centre.x + dx, centre.y + dy};
    // Tested before squaring: with both chunks in the world, dx and dy stay below 2^28 in size and
    // the sum of squares below 2^57.
    if (spot.x < 0 || spot.y < 0 || spot.x >= world_chunks || spot.y >= world_chunks) return;
    // Rings are square but the bound is a circle: with a bound of 2 chunks, the corner (2, 2) of
    // ring 2 has 8 > 4 and is dropped.
    if (static_cast<std::uint64_t>(dx * dx + dy * dy) > bound_squared) return;
    spots.push_back(spot);
  };
  for (std::int64_t r = first; r < last; ++r) {
    // The side loop below runs zero times for r = 0, so the centre needs its own case.
    if (r == 0) {
      add(0, 0);
      continue;
    }
    // Each side takes 2r chunks and leaves its far corner to the next side, so no corner is added
    // twice: ring 1 gives 4 * 2 = 8 chunks.
    for (std::int64_t d = -r; d < r; ++d) {
      add(d, -r);  // bottom side, left to right
      add(r, d);   // right side, bottom to top
      add(-d, r);  // top side, right to left
      add(-r, -d); // left side, top to bottom
    }
  }
  return spots;
}

// Whether the chunks a file is looked up for can be found without looking
// at every chunk: they are the files of the index.
bool found_from_files(FindWhat what) { return what == FindWhat::UserBuild || what == FindWhat::Failed; }

std::uint64_t squared_distance(ChunkSpot centre, ChunkSpot spot) {
  const std::int64_t dx = spot.x - centre.x;
  const std::int64_t dy = spot.y - centre.y;
  return static_cast<std::uint64_t>(dx * dx + dy * dy);
}

// Looks at the whole index with no early stop, so the cost follows the number of entries, not the
// distance searched.
std::vector<FindHit> nearest_files(const FindQuery& query, ChunkSpot centre, std::uint64_t bound_squared,
                                   const BuildIndex& builds) {
  std::vector<FindHit> hits;
  std::array<Mineral, chunk_tiles * chunk_tiles> tiles;
  for (const auto& [key, entry] : builds.entries()) {
    // The key holds x in its upper 32 bits and y in its lower 32.
    const WorldTile origin{static_cast<std::uint32_t>(key >> 32), static_cast<std::uint32_t>(key)};
    // An origin off the chunk grid names no chunk; the divisions below would round it onto one it
    // does not belong to.
    if (origin.x % chunk_tiles != 0 || origin.y % chunk_tiles != 0) continue;
    const ChunkSpot spot{origin.x / chunk_tiles, origin.y / chunk_tiles};
    const std::uint64_t d2 = squared_distance(centre, spot);
    if (d2 > bound_squared) continue;
    // The index does not give the kind, and the placement roll in chunk_is depends on it, so the
    // chunk is generated here.
    const ChunkKind kind = generate_cave_tiles(origin.x, origin.y, tiles);
    if (chunk_is(query.what, kind, origin, builds)) hits.push_back({origin, kind, d2});
  }
  std::sort(hits.begin(), hits.end(), comes_first);
  if (hits.size() > query.count) hits.resize(query.count);
  return hits;
}

}  // namespace

std::optional<FindWhat> find_what_named(std::string_view word) {
  for (std::size_t i = 0; i < what_names.size(); ++i) {
    if (what_names[i] == word) return static_cast<FindWhat>(i);
  }
  return std::nullopt;
}

std::string_view find_what_name(FindWhat what) { return what_names[static_cast<std::size_t>(what)]; }

std::string find_what_list() {
  std::string list;
  for (const std::string_view name : what_names) list += (list.empty() ? "" : ", ") + std::string(name);
  return list;
}

// A value outside the enum matches nothing.
bool chunk_is(FindWhat what, ChunkKind kind, WorldTile origin, const BuildIndex& builds) {
  switch (what) {
    case FindWhat::Poi: return kind == ChunkKind::Poi;
    case FindWhat::Open: return kind == ChunkKind::Open;
    case FindWhat::Solid: return kind == ChunkKind::Solid;
    case FindWhat::PoiBuild: return kind == ChunkKind::Poi && placement_for(kind, origin) == Placement::Build;
    case FindWhat::OpenBuild: return kind == ChunkKind::Open && placement_for(kind, origin) == Placement::Build;
    // The index is not consulted, so these chunks count whether or not a file exists.
    case FindWhat::Asks: return placement_for(kind, origin) == Placement::UserBuild;
    case FindWhat::UserBuild:
    case FindWhat::Failed: {
      if (placement_for(kind, origin) != Placement::UserBuild) return false;
      const auto entry = builds.entries().find(BuildIndex::key(origin));
      if (entry == builds.entries().end()) return false;
      // An entry with a null build is a refused file: it equals false for Failed and differs from
      // true for UserBuild. A chunk without an entry has already matched neither.
      return (entry->second.build != nullptr) == (what == FindWhat::UserBuild);
    }
  }
  return false;
}

double FindHit::distance() const { return std::sqrt(static_cast<double>(distance_squared)); }

WorldTile chunk_origin_of(WorldTile tile) {
  return {tile.x - tile.x % chunk_tiles, tile.y - tile.y % chunk_tiles};
}

std::vector<FindHit> find_nearest(const FindQuery& query, const BuildIndex& builds, WorkerPool& pool,
                                  const FindProgress& progress) {
  const WorldTile near = chunk_origin_of(query.near);
  const ChunkSpot centre{near.x / chunk_tiles, near.y / chunk_tiles};
  const std::uint64_t bound_squared = std::uint64_t{query.within} * query.within;
  const std::uint32_t rings = query.within + 1;
  // Besides saving work, this keeps hits.back() below from being reached with an empty list, since
  // there the size equals a count of at least 1.
  if (query.count == 0) return {};
  if (found_from_files(query.what)) {
    auto hits = nearest_files(query, centre, bound_squared, builds);
    if (progress) progress(rings, rings);
    return hits;
  }

  // Pieces small enough to share out evenly, large enough that handing them
  // out costs nothing next to generating them.
  constexpr std::size_t piece_chunks = 256;
  const std::size_t batch_chunks = std::max<std::size_t>(4096, pool.threads() * piece_chunks * 8);

  std::vector<FindHit> hits;
  std::uint32_t done = 0;
  while (done < rings) {
    std::uint32_t last = done + 1;
    // Ring r holds 8r chunks and ring 0 holds one. With a batch size of 4096 and a wide enough
    // bound, the first batch takes rings 0 to 32, 65 * 65 = 4225 chunks. The count ignores the
    // world's edge and the bound, so it is an upper limit.
    std::size_t chunks = done == 0 ? 1 : 8 * std::size_t{done};
    while (last < rings && chunks < batch_chunks) chunks += 8 * std::size_t{last++};
    const std::vector<ChunkSpot> spots = ring_chunks(centre, done, last, bound_squared);

    // Rounds up so the remainder gets a piece: 4225 spots make 17 pieces, the last with 129.
    const std::size_t pieces = (spots.size() + piece_chunks - 1) / piece_chunks;
    // Each piece writes only its own list, so the threads need no lock for their hits.
    std::vector<std::vector<FindHit>> found(pieces);
    pool.for_each_in_order(
        pieces,
        [&](std::size_t piece) {
          std::array<Mineral, chunk_tiles * chunk_tiles> tiles;
          const std::size_t end = std::min(spots.size(), (piece + 1) * piece_chunks);
          for (std::size_t i = piece * piece_chunks; i < end; ++i) {
            const WorldTile origin = origin_of(spots[i]);
            const ChunkKind kind = generate_cave_tiles(origin.x, origin.y, tiles);
            // Several threads read the index here, so it must not change during the search.
            if (chunk_is(query.what, kind, origin, builds)) {
              found[piece].push_back({origin, kind, squared_distance(centre, spots[i])});
            }
          }
        },
        [&](std::size_t piece) { hits.insert(hits.end(), found[piece].begin(), found[piece].end()); });
    done = last;
    // The answer is only acted on after the sort and cut, so a stopped search still returns
    // ordered hits, at most count of them.
    const bool go_on = !progress || progress(done, rings);

    std::sort(hits.begin(), hits.end(), comes_first);
    if (hits.size() > query.count) hits.resize(query.count);
    // Every chunk not yet looked at lies on ring `done` or further out, so
    // at least `done` chunks away.
    const std::uint64_t unseen_squared = std::uint64_t{done} * done;
    // Strictly less, because an equally distant chunk further out may still win on its row. With
    // done = 5 and the last hit at (3, 4), squared distance 25, the unseen chunk at (0, -5) is as
    // far but lies lower.
    if (!go_on || (hits.size() == query.count && hits.back().distance_squared < unseen_squared)) break;
  }
  return hits;
}

std::string find_hit_line(const FindHit& hit) {
  char distance[32];
  std::snprintf(distance, sizeof distance, "%.1f", hit.distance());
  return hex8(hit.origin.x) + ' ' + hex8(hit.origin.y) + ' ' + std::string(chunk_kind_name(hit.kind)) + ' ' +
         distance + " quorven --at " + place_text(hit.origin);
}

// The place is given as asked for, not moved to its chunk's origin, though distances count from
// that origin.
std::string find_hits_json(const FindQuery& query, std::span<const FindHit> hits) {
  std::string json = "{\"what\":\"" + std::string(find_what_name(query.what)) + "\",\"near\":{\"x\":" +
                     std::to_string(query.near.x) + ",\"y\":" + std::to_string(query.near.y) +
                     "},\"within\":" + std::to_string(query.within) + ",\"hits\":[";
  for (const FindHit& hit : hits) {
    char distance[32];
    std::snprintf(distance, sizeof distance, "%.1f", hit.distance());
    // Each hit ends in '}' and the list opens with '[', so the comma is left out before the first
    // hit only.
    if (json.back() == '}') json += ',';
    json += "{\"x\":" + std::to_string(hit.origin.x) + ",\"y\":" + std::to_string(hit.origin.y) + ",\"hex\":[\"" +
            hex8(hit.origin.x) + "\",\"" + hex8(hit.origin.y) + "\"],\"kind\":\"" +
            std::string(chunk_kind_name(hit.kind)) + "\",\"distance\":" + distance + ",\"link\":\"" +
            place_link(hit.origin) + "\"}";
  }
  return json + "]}";
}
