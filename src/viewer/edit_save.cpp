/*
 * Builds the new text of one user build file, from the old file's text or from scratch, writes it
 * atomically, then reads it back from disk and compares the picture. Each step that fails returns
 * at once with the file's name in front of the reason, so success means that all of them passed.
 */
#include "viewer/edit_save.h"

#include <string>
#include <string_view>
#include <system_error>
#include <variant>

#include "base/atomic_file.h"
#include "builds/placement.h"
#include "builds/user_build_file.h"
#include "engine/assets.h"

namespace {

Diagnostic about(const std::string& file, const Diagnostic& why) { return Diagnostic{describe(file, why)}; }

}  // namespace

std::optional<Diagnostic> save_user_build(const std::filesystem::path& assets_folder, WorldTile origin,
                                          const WallPicture& walls) {
  const std::string name = user_build_path(origin);
  const std::filesystem::path file = assets_folder / name;

  std::string text;
  engine::FileRead old = engine::read_asset_file(file);
  if (!old.error) {
    Outcome<std::string> replaced = replace_tiles(std::string_view(old.bytes.data(), old.bytes.size()), walls);
    if (auto* error = std::get_if<Diagnostic>(&replaced)) {
      // A file that does not parse is left alone, since overwriting it would lose whatever else it
      // holds.
      return about(name, Diagnostic{"cannot keep the rest of the file, it does not read: " + describe(*error)});
    }
    text = std::move(std::get<std::string>(replaced));
  } else if (old.missing) {
    text = new_user_build_text(walls, origin);
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    if (error) return about(name, Diagnostic{"cannot make its folder: " + error.message()});
  } else {
    // Only a missing file gets a fresh text; any other read error could hide content that is worth
    // keeping.
    return about(name, *old.error);
  }

  if (std::optional<Diagnostic> failed = write_file_atomically(file, text)) return about(name, *failed);

  const UserBuildFile back = read_user_build_file(assets_folder, origin);
  if (!back.build) return about(name, Diagnostic{"written, but it does not read back: " + describe(back.error)});
  if (walls_of(*back.build) != walls) return about(name, Diagnostic{"written, but it reads back as another picture"});
  return std::nullopt;
}
