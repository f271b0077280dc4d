/*
 * Loads the browser library's files into memory. The script and the style sheet are required, and
 * the first that cannot be read ends the call with a diagnostic naming it. Pictures are optional:
 * one that cannot be read is left out.
 */
#include "web/leaflet_files.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>
#include <utility>

namespace {

// Far beyond the library's own files, so a wrong folder is not read whole.
constexpr std::uintmax_t largest_file = 8u << 20;

std::optional<std::string> read_whole(const std::filesystem::path& path) {
  std::error_code ec;
  // A missing path or a folder ends here; errors go to ec instead of being thrown.
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec || size > largest_file) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // A failed open sets the fail bit without the end-of-file bit, which tells it from an empty
  // file; that one yields an empty string.
  if (!in && !in.eof()) return std::nullopt;
  return bytes;
}

}  // namespace

Outcome<std::vector<LibraryFile>> read_leaflet(const std::filesystem::path& folder) {
  std::vector<LibraryFile> files;
  for (const auto& [name, type] :
       {std::pair{"leaflet.js", "application/javascript"}, std::pair{"leaflet.css", "text/css"}}) {
    auto bytes = read_whole(folder / name);
    if (!bytes) {
      return Diagnostic{"cannot read " + (folder / name).string() +
                        " (the browser map library: install the Debian package libjs-leaflet, or name its folder)"};
    }
    files.push_back({name, type, std::move(*bytes)});
  }
  std::error_code ec;
  std::vector<std::string> images;
  // A missing images folder sets ec and ends the loop, leaving the list empty.
  for (std::filesystem::directory_iterator it(folder / "images", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.ends_with(".png")) images.push_back(name);
  }
  // Directory order is unspecified, so sorting keeps the result the same from run to run.
  std::sort(images.begin(), images.end());
  for (const std::string& name : images) {
    if (auto bytes = read_whole(folder / "images" / name)) files.push_back({"images/" + name, "image/png", *bytes});
  }
  return files;
}
