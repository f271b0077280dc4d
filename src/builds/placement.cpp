#include "placement.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>
#include <unordered_map>
#include <string_view>
#include <utility>
#include <variant>

#include "build.h"
#include "spawn.h"
#include "userbuild.h"

namespace {

constexpr std::uint32_t poi_build_odds = 10;    // one Poi chunk in ten becomes a build
constexpr std::uint32_t open_build_odds = 100;  // one Open chunk in a hundred

// Whole lines, flushed at once, so that a reader of the console sees each
// event as it happens.
void print_line(const std::string& text) {
  std::string line = text;
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

std::string xy(WorldTile origin) { return hex8(origin.x) + "," + hex8(origin.y); }

// How one request is settled this frame.
struct Resolution {
  std::unique_ptr<UserBuild> build;  // null: the chunk keeps its generated tiles
  std::string complaint;             // for stderr when a loaded picture is unusable
};

}  // namespace

Placement placement_for(ChunkKind kind, WorldTile origin) {
  switch (kind) {
    case ChunkKind::Poi:
      return site_roll(origin.x, origin.y) % poi_build_odds == 0 ? Placement::Build : Placement::UserBuild;
    case ChunkKind::Open:
      return site_roll(origin.x, origin.y) % open_build_odds == 0 ? Placement::Build : Placement::UserBuild;
    case ChunkKind::Solid:
      return Placement::UserBuild;
    case ChunkKind::Mixed:
    case ChunkKind::Pending:
    case ChunkKind::Settled:
      break;
  }
  return Placement::Keep;
}

std::string hex8(std::uint32_t value) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out(8, '0');
  for (std::size_t i = 8; i-- > 0; value >>= 4) out[i] = digits[value & 0xf];
  return out;
}

std::string user_build_path(WorldTile origin) {
  return "builds/" + hex8(origin.x) + "/" + hex8(origin.y) + ".ub.ron";
}

std::string tile_count_message(std::size_t found) {
  return "expected " + std::to_string(placed_build_side * placed_build_side) + " tile characters, found " +
         std::to_string(found);
}

engine::LoadResult<UserBuildData> load_user_build_data(std::span<const std::byte> bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  ParseResult parsed = parse_user_build_data(text);
  if (auto* error = std::get_if<ParseError>(&parsed)) {
    return engine::LoadError{std::move(error->message), static_cast<std::uint32_t>(error->line),
                             static_cast<std::uint32_t>(error->column)};
  }
  return std::move(std::get<UserBuildData>(parsed));
}

UserBuildFile read_user_build_file(const std::filesystem::path& assets_folder, WorldTile origin) {
  UserBuildFile result;
  engine::FileRead read = engine::read_asset_file(assets_folder / user_build_path(origin));
  if (read.error) {
    result.missing = read.missing;
    result.error = std::move(*read.error);
    return result;
  }
  engine::LoadResult<UserBuildData> loaded = load_user_build_data(std::as_bytes(std::span<const char>(read.bytes)));
  if (auto* error = std::get_if<engine::LoadError>(&loaded)) {
    result.error = std::move(*error);
    return result;
  }
  UserBuildDecode decoded = UserBuild::decode(placed_build_side, placed_build_side, std::get<UserBuildData>(loaded));
  if (!decoded.build) {
    result.error = engine::LoadError{tile_count_message(decoded.tile_count)};
    return result;
  }
  result.build = std::move(decoded.build);
  return result;
}

void request_user_build(engine::AssetServer& assets, UserBuildManager& user_builds, ChunkComponent& chunk) {
  print_line("user asset at " + xy(chunk.origin) + "?");
  const std::string path = user_build_path(chunk.origin);
  // The new handle is taken before the old entry lets go of its own, so a
  // value that is already loaded for this path is reused, not read again.
  engine::Handle<UserBuildData> handle = assets.load<UserBuildData>(path);
  user_builds.entries.insert_or_assign(chunk.pos, UserBuildManagerEntry{std::move(handle), chunk.pos, chunk.origin});
  chunk.kind = ChunkKind::Pending;
}

void spawn_builds(engine::Commands& commands, engine::AssetServer& assets, engine::Query<ChunkComponent> chunks,
                  engine::ResMut<UserBuildManager> user_builds) {
  chunks.each([&](engine::Entity entity, ChunkComponent& chunk) {
    switch (placement_for(chunk.kind, chunk.origin)) {
      case Placement::Keep:
        return;
      case Placement::Build:
        commands.despawn_recursive(entity);
        spawn_chunk(commands, assets, ChunkComponent{chunk.pos, chunk.origin, ChunkKind::Settled},
                    std::make_unique<Build>(chunk.pos.x, chunk.pos.y, placed_build_side, placed_build_side,
                                            chunk.kind));
        return;
      case Placement::UserBuild:
        request_user_build(assets, user_builds.write(), chunk);
        return;
    }
  });
}

void spawn_user_builds(engine::Commands& commands, engine::AssetServer& assets,
                       engine::ResMut<UserBuildManager> user_builds, engine::Query<ChunkComponent> chunks) {
  std::unordered_map<ChunkPos, Resolution, ChunkPosHash> ready;
  for (const auto& [pos, entry] : user_builds->entries) {
    if (const UserBuildData* data = assets.get(entry.handle)) {
      UserBuildDecode decoded = UserBuild::decode(placed_build_side, placed_build_side, *data);
      if (decoded.build) {
        print_line("Found an asset for " + xy(entry.origin) + ",");
        ready.emplace(pos, Resolution{std::move(decoded.build), {}});
      } else {
        // A picture of the wrong size counts as a failed load: nothing to place.
        ready.emplace(pos, Resolution{nullptr, entry.handle.path() + ": " + tile_count_message(decoded.tile_count)});
      }
    } else if (assets.load_state(entry.handle) == engine::LoadState::Failed) {
      ready.emplace(pos, Resolution{});
    }
  }
  if (ready.empty()) return;

  chunks.each([&](engine::Entity entity, ChunkComponent& chunk) {
    const auto it = ready.find(chunk.pos);
    if (it == ready.end()) return;
    Resolution& resolution = it->second;
    if (resolution.build) {
      commands.despawn_recursive(entity);
      spawn_chunk(commands, assets, ChunkComponent{chunk.pos, chunk.origin, ChunkKind::Settled},
                  std::move(resolution.build));
    } else {
      if (!resolution.complaint.empty()) {
        std::fprintf(stderr, "%s\n", resolution.complaint.c_str());
        std::fflush(stderr);
      }
      print_line("No asset at " + xy(chunk.origin) + ",");
      chunk.kind = ChunkKind::Settled;
    }
    user_builds.write().entries.erase(chunk.pos);
    // Settled once: a second chunk at the same position would be a broken
    // registry, and must not meet a build that has already been handed out.
    ready.erase(it);
  });
}
