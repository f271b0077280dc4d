#pragma once
// Saving one edited chunk to its user build file. An existing file keeps
// everything but the picture in its `tiles` string; a new one is written in
// the README's form. The file is replaced whole or not at all, and counts as
// saved only once it reads back as the picture.
#include <filesystem>
#include <optional>

#include "base/diagnostic.h"
#include "builds/user_build_text.h"
#include "world/chunk.h"

// Nothing when saved; else why not ("builds/<x>/<y>.ub.ron: <why>"), with the
// file as it was.
std::optional<Diagnostic> save_user_build(const std::filesystem::path& assets_folder, WorldTile origin,
                                          const WallPicture& walls);
