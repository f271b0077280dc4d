/*
 * Generates the chunk around a world tile to learn its kind, asks placement what stands there and,
 * where placement wants a user build, looks that up in the index. chunk_facts gathers this into a
 * ChunkFacts, and chunk_facts_json writes it out with fixed words for the enums, some of which the
 * map page's script compares against.
 */
#include "web/chunk_facts.h"

#include <array>

#include "world/generate.h"

namespace {

std::string_view kind_key(ChunkKind kind) {
  switch (kind) {
    case ChunkKind::Poi: return "poi";
    case ChunkKind::Open: return "open";
    case ChunkKind::Solid: return "solid";
    default: return "mixed";
  }
}

std::string_view placement_words(Placement placement) {
  switch (placement) {
    case Placement::Build: return "build";
    case Placement::UserBuild: return "user build";
    case Placement::Keep: break;
  }
  return "generated";
}

std::string_view file_words(UserBuildFileState file) {
  switch (file) {
    case UserBuildFileState::Missing: return "missing";
    case UserBuildFileState::Placed: return "placed";
    case UserBuildFileState::Refused: return "refused";
    case UserBuildFileState::NotAsked: break;
  }
  return "not asked";
}

void append_string(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    // Where char is signed, bytes from 0x80 up would be negative and pass for control characters.
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      constexpr char digits[] = "0123456789abcdef";
      out += "\\u00";
      out += digits[u >> 4];
      out += digits[u & 15];
    } else {
      out += c;
    }
  }
  out += '"';
}

}  // namespace

ChunkFacts chunk_facts(WorldTile tile, const BuildIndex& builds) {
  ChunkFacts facts;
  facts.tile = tile;
  // Clears the bits below chunk_tiles, which must be a power of two: with 16, tile 35 gives origin
  // 32.
  facts.origin = {tile.x & ~(chunk_tiles - 1), tile.y & ~(chunk_tiles - 1)};
  std::array<Mineral, chunk_tiles * chunk_tiles> tiles;
  facts.kind = generate_cave_tiles(facts.origin.x, facts.origin.y, tiles);
  facts.placement = placement_for(facts.kind, facts.origin);
  facts.path = user_build_path(facts.origin);
  // Here file stays NotAsked and the complaint empty.
  if (facts.placement != Placement::UserBuild) return facts;
  const auto found = builds.entries().find(BuildIndex::key(facts.origin));
  // An entry with neither a build nor a complaint counts as no file.
  if (found == builds.entries().end() || (!found->second.build && found->second.complaint.empty())) {
    facts.file = UserBuildFileState::Missing;
  } else if (found->second.build) {
    facts.file = UserBuildFileState::Placed;
  } else {
    facts.file = UserBuildFileState::Refused;
    facts.complaint = found->second.complaint;
  }
  return facts;
}

std::string chunk_facts_json(const ChunkFacts& facts) {
  std::string out = "{\"tile\":{\"x\":" + std::to_string(facts.tile.x) + ",\"y\":" + std::to_string(facts.tile.y) +
                    "},\"origin\":{\"x\":" + std::to_string(facts.origin.x) +
                    ",\"y\":" + std::to_string(facts.origin.y) + ",\"hex\":[\"" + hex8(facts.origin.x) + "\",\"" +
                    hex8(facts.origin.y) + "\"]},\"kind\":";
  append_string(out, kind_key(facts.kind));
  out += ",\"kind_words\":";
  append_string(out, chunk_kind_words(facts.kind));
  out += ",\"placement\":";
  append_string(out, placement_words(facts.placement));
  out += ",\"path\":";
  append_string(out, facts.path);
  out += ",\"file\":";
  append_string(out, file_words(facts.file));
  out += ",\"complaint\":";
  append_string(out, facts.complaint);
  out += '}';
  return out;
}
