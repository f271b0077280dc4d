#pragma once
// Where the programs find their assets. In a build tree: "assets/" beside the
// executable, else "assets/" one folder up (build/quorven uses the source
// tree's). Installed (bin/quorven with neither): the user's own folder,
// ${XDG_DATA_HOME:-~/.local/share}/quorven/assets, made on first use from the
// folder the installation ships, share/quorven/assets, so that every user can
// draw and save user builds without touching the system's files.
#include <filesystem>
#include <optional>
#include <string>

#include "base/diagnostic.h"

namespace engine {

// The two build-tree places, in the order they are tried.
std::filesystem::path assets_beside(const std::filesystem::path& executable);
std::filesystem::path assets_above(const std::filesystem::path& executable);

// The first of the two build-tree places that is a folder, or nothing.
std::optional<std::filesystem::path> find_assets_folder(const std::filesystem::path& executable);

// The message for a missing assets folder; names both places tried.
std::string assets_folder_missing_message(const std::filesystem::path& executable);

// The running program's own file, resolved through the system when it can
// be; otherwise argv[0] made absolute.
std::filesystem::path current_executable(const char* argv0);

// The folder an installed program ships: share/quorven/assets beside the
// executable's bin/.
std::filesystem::path shipped_assets_folder(const std::filesystem::path& executable);

// <data home>/quorven/assets, the data home being XDG_DATA_HOME when that is
// an absolute path and <home>/.local/share otherwise (an empty or relative
// XDG_DATA_HOME is ignored, as the XDG base directory rules ask). Nothing
// when neither gives an absolute folder.
std::optional<std::filesystem::path> user_assets_folder(const char* xdg_data_home, const char* home);
// The same from this process's environment, the home falling back to the
// password database's when HOME is unset.
std::optional<std::filesystem::path> user_assets_folder();

// Makes `user` from `shipped` when it does not exist yet: the user builds
// (builds/) are copied, being the user's to edit; every other file (the
// atlas, a font) is linked, so that it follows an upgrade of the installed
// copy. The folder is filled under a temporary name and renamed, so it is
// there whole or not at all. When `user` exists, only links to shipped files
// it lacks are added: nothing in it is replaced, and a user build the user
// deleted stays deleted. Says why when the folder cannot be made.
Outcome<std::filesystem::path> make_user_assets_folder(const std::filesystem::path& shipped,
                                                       const std::filesystem::path& user);

// The assets folder of a program that names none: the build tree's, else
// `user` made from the shipped folder. Names every place tried when there is
// neither.
Outcome<std::filesystem::path> program_assets_folder(const std::filesystem::path& executable,
                                                     const std::optional<std::filesystem::path>& user);

}  // namespace engine
