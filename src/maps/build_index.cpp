#include "maps/build_index.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "base/bit_mix.h"
#include "builds/placement.h"
#include "builds/user_build_file.h"

namespace {

// Exactly 8 lowercase hexadecimal digits, as the viewer names its files.
std::optional<std::uint32_t> hex8_value(std::string_view text) {
  if (text.size() != 8) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : text) {
    std::uint32_t digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<std::uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<std::uint32_t>(c - 'a' + 10);
    } else {
      return std::nullopt;
    }
    value = value << 4 | digit;
  }
  return value;
}

}  // namespace

std::vector<BuildIndex::Listed> BuildIndex::list(const std::filesystem::path& assets) {
  namespace fs = std::filesystem;
  std::vector<Listed> listed;
  std::error_code ec;
  for (fs::directory_iterator column(assets / "builds", ec), end; !ec && column != end; column.increment(ec)) {
    const std::optional<std::uint32_t> x = hex8_value(column->path().filename().string());
    if (!x) continue;
    std::error_code inner;
    for (fs::directory_iterator file(column->path(), inner); !inner && file != end; file.increment(inner)) {
      const std::string name = file->path().filename().string();
      if (name.size() <= user_build_file_suffix.size() || !name.ends_with(user_build_file_suffix)) continue;
      const std::optional<std::uint32_t> y =
          hex8_value(std::string_view(name).substr(0, name.size() - user_build_file_suffix.size()));
      if (!y) continue;
      std::error_code stat;
      const std::uint64_t size = file->is_regular_file(stat) ? file->file_size(stat) : 0;
      const auto modified = file->last_write_time(stat).time_since_epoch().count();
      listed.push_back(Listed{WorldTile{*x, *y}, size, static_cast<std::int64_t>(modified)});
    }
  }
  std::sort(listed.begin(), listed.end(),
            [](const Listed& a, const Listed& b) { return key(a.origin) < key(b.origin); });
  return listed;
}

std::shared_ptr<const BuildIndex> BuildIndex::read(const std::filesystem::path& assets) {
  auto index = std::make_shared<BuildIndex>();
  index->assets_ = assets;
  index->listing_ = list(assets);
  for (const Listed& file : index->listing_) {
    UserBuildFile read = read_user_build_file(assets, file.origin);
    Entry entry;
    entry.size = file.size;
    entry.modified = file.modified;
    entry.build = std::move(read.build);
    if (!entry.build && !read.missing) entry.complaint = describe(user_build_path(file.origin), read.error);
    index->entries_.emplace(key(file.origin), std::move(entry));
  }
  return index;
}

const Chunk* BuildIndex::user_build(WorldTile origin) const {
  const auto found = entries_.find(key(origin));
  return found == entries_.end() ? nullptr : found->second.build.get();
}

bool BuildIndex::is_current() const { return list(assets_) == listing_; }

std::uint64_t BuildIndex::stamp(std::uint64_t left, std::uint64_t bottom, std::uint64_t width,
                                std::uint64_t height) const {
  std::uint64_t stamp = 0;
  const std::uint64_t first = left > UINT32_MAX ? UINT64_MAX : left << 32;
  for (auto it = entries_.lower_bound(first); it != entries_.end() && (it->first >> 32) < left + width; ++it) {
    const std::uint64_t y = it->first & UINT32_MAX;
    if (y < bottom || y >= bottom + height) continue;
    const Entry& e = it->second;
    stamp = mix_bits(stamp ^ mix_bits(it->first) ^ mix_bits(e.size + 0x9e3779b97f4a7c15ULL) ^
                     mix_bits(static_cast<std::uint64_t>(e.modified)));
    if (stamp == 0) stamp = 1;
  }
  return stamp;
}
