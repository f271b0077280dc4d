/*
 * Turns the bytes of a user build file into a chunk in two steps, parsing the record and then
 * decoding its picture at chunk size; the first step that fails supplies the Diagnostic.
 * read_user_build_file runs both steps on a file from the assets folder, with the path built from
 * the origin. The watcher goes the other way, from folder and file names back to an origin's key.
 */
#include "builds/user_build_file.h"

#include <optional>
#include <string_view>
#include <utility>
#include <variant>

#include "builds/placement.h"
#include "engine/assets.h"

Outcome<UserBuildData> load_user_build_data(std::span<const std::byte> bytes) {
  return parse_user_build_data(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

Outcome<std::unique_ptr<UserBuild>> decode_chunk_build(const UserBuildData& data) {
  UserBuildDecode decoded = UserBuild::decode(chunk_tiles, chunk_tiles, data);
  if (!decoded.build) return Diagnostic{tile_count_message(decoded.tile_count)};
  return std::move(decoded.build);
}

UserBuildFile read_user_build_file(const std::filesystem::path& assets_folder, WorldTile origin) {
  UserBuildFile result;
  engine::FileRead read = engine::read_asset_file(assets_folder / user_build_path(origin));
  if (read.error) {
    // A failed read fills error whether or not the file was missing, so callers need this flag to
    // tell the two cases apart.
    result.missing = read.missing;
    result.error = std::move(*read.error);
    return result;
  }
  Outcome<UserBuildData> loaded = load_user_build_data(std::as_bytes(std::span<const char>(read.bytes)));
  if (auto* error = std::get_if<Diagnostic>(&loaded)) {
    result.error = std::move(*error);
    return result;
  }
  Outcome<std::unique_ptr<UserBuild>> build = decode_chunk_build(std::get<UserBuildData>(loaded));
  if (auto* error = std::get_if<Diagnostic>(&build)) {
    result.error = std::move(*error);
    return result;
  }
  result.build = std::move(std::get<std::unique_ptr<UserBuild>>(build));
  return result;
}

std::unique_ptr<engine::BuildsWatcher> watch_user_builds(const std::filesystem::path& assets_folder) {
  return std::make_unique<engine::BuildsWatcher>(
      assets_folder, [](std::string_view folder, std::string_view file) -> std::optional<std::uint64_t> {
        const std::optional<WorldTile> origin = user_build_origin(folder, file);
        // A name that spells no origin, such as "80d00000.ub.ron~", gets no key.
        if (!origin) return std::nullopt;
        return user_build_key(*origin);
      });
}
