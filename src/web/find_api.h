#pragma once
// The searches of the map page, answered from the request's parameters:
//   /api/find?what=WHAT&x=X&y=Y[&within=R][&count=N]
//       the nearest chunks of a kind to world tile (X, Y), as find_hits_json
//       (maps/find.h) writes them; X and Y decimal or 0x hexadecimal
//   /api/place?text=TEXT
//       a place as people write it (maps/place.h), as
//       {"x":..,"y":..,"zoom":..} with zoom null when the text names no scale
// A bad request gets status 400 and a one-line reason in plain text.
//
//   const ApiAnswer a = find_api(request.params, *store.builds(), pool);
//   response.status = a.status; response.set_content(a.body, a.content_type);
#include <map>
#include <string>

#include "maps/build_index.h"

class WorkerPool;

struct ApiAnswer {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
};

using ApiParams = std::multimap<std::string, std::string>;

inline constexpr std::uint32_t find_api_max_within = 2000;
inline constexpr std::uint32_t find_api_max_count = 100;

// The search runs on the pool's threads.
ApiAnswer find_api(const ApiParams& params, const BuildIndex& builds, WorkerPool& pool);
ApiAnswer place_api(const ApiParams& params);
