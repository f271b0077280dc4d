#pragma once
// What a chunk holds and how far build placement has got with it. The numeric
// values are fixed: 4 is deliberately unused.
#include <cstdint>
#include <string_view>

enum class ChunkKind : std::uint8_t { Poi = 0, Open = 1, Solid = 2, Mixed = 3, Pending = 5, Settled = 6 };

constexpr std::string_view chunk_kind_name(ChunkKind kind) {
  switch (kind) {
    case ChunkKind::Poi: return "Poi";
    case ChunkKind::Open: return "Open";
    case ChunkKind::Solid: return "Solid";
    case ChunkKind::Mixed: return "Mixed";
    case ChunkKind::Pending: return "Pending";
    case ChunkKind::Settled: return "Settled";
  }
  return "?";
}

// The generated kind in words for people: "point of interest", "open",
// "solid", or "mixed" for every other kind.
constexpr std::string_view chunk_kind_words(ChunkKind kind) {
  switch (kind) {
    case ChunkKind::Poi: return "point of interest";
    case ChunkKind::Open: return "open";
    case ChunkKind::Solid: return "solid";
    default: return "mixed";
  }
}
