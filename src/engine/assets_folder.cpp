/*
 * Works out the assets folder from the executable's path: find_assets_folder tests two candidates
 * in order, and the message for a failed search rebuilds the same two.
 */
#include "engine/assets_folder.h"

#include <system_error>

namespace engine {

namespace {

std::filesystem::path absolute_or_same(const std::filesystem::path& p) {
  std::error_code ec;
  std::filesystem::path abs = std::filesystem::absolute(p, ec);
  // Normalising matters to the parent_path steps: from "/x/build/./app" two steps up would
  // otherwise reach only "/x/build".
  return ec ? p : abs.lexically_normal();
}

}  // namespace

std::filesystem::path assets_beside(const std::filesystem::path& executable) {
  return absolute_or_same(executable).parent_path() / "assets";
}

std::filesystem::path assets_above(const std::filesystem::path& executable) {
  // For "/x/build/app" this gives "/x/assets".
  return absolute_or_same(executable).parent_path().parent_path() / "assets";
}

std::optional<std::filesystem::path> find_assets_folder(const std::filesystem::path& executable) {
  for (const std::filesystem::path& candidate : {assets_beside(executable), assets_above(executable)}) {
    std::error_code ec;
    // With ec passed, a candidate that cannot be examined counts as no folder instead of throwing.
    if (std::filesystem::is_directory(candidate, ec)) return candidate;
  }
  return std::nullopt;
}

std::string assets_folder_missing_message(const std::filesystem::path& executable) {
  return "no assets folder: looked for " + assets_beside(executable).string() + " and " +
         assets_above(executable).string();
}

std::filesystem::path current_executable(const char* argv0) {
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) return self;
  return absolute_or_same(argv0 ? argv0 : "");
}

}  // namespace engine
