#pragma once
// Where the program finds its assets: "assets/" beside the executable (an
// installed copy), else "assets/" one folder up (a build folder inside the
// source tree, such as build/quorven).
#include <filesystem>
#include <optional>
#include <string>

namespace engine {

// The two places, in the order they are tried.
std::filesystem::path assets_beside(const std::filesystem::path& executable);
std::filesystem::path assets_above(const std::filesystem::path& executable);

// The first of the two places that is a folder, or nothing.
std::optional<std::filesystem::path> find_assets_folder(const std::filesystem::path& executable);

// The message for a missing assets folder; names both places tried.
std::string assets_folder_missing_message(const std::filesystem::path& executable);

// The running program's own file, resolved through the system when it can
// be; otherwise argv[0] made absolute.
std::filesystem::path current_executable(const char* argv0);

}  // namespace engine
