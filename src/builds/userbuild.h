#pragma once
// User builds: hand-drawn chunks read from "builds/<x>/<y>.ub.ron" files. The
// file holds one UserBuildData record whose `tiles` text pictures the chunk
// with blanks (open space) and "#" (wall); UserBuild turns it into tiles.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/diagnostic.h"
#include "builds/notation.h"
#include "world/chunk.h"
#include "world/mineral.h"

// How a user build file's name ends, and what the engine's loader registry
// knows the files by: the same ending without its dot.
inline constexpr std::string_view user_build_file_suffix = ".ub.ron";
inline constexpr std::string_view user_build_data_extension = user_build_file_suffix.substr(1);

struct UserBuildData {
  std::string tiles;  // UTF-8 text; the picture, first line at the top
};

// The asset loader body: reads one file's bytes as a UserBuildData record,
//   UserBuildData( tiles: "...", )
// after any extension attributes (#![enable(...)]), with the record name
// optional, `tiles` exactly once and a string, other fields skipped whatever
// their value. Any error is returned with its position.
Outcome<UserBuildData> parse_user_build_data(std::string_view bytes);

// Where the `tiles` string stands in a file's bytes: from its opening quote
// (or the "r" of a raw string) to just past its closing quote and "#"s.
struct TilesLiteral {
  std::size_t begin = 0;
  std::size_t end = 0;
};
// The literal of a file that parses as a record, or the reader's error.
Outcome<TilesLiteral> find_tiles_literal(std::string_view bytes);

struct UserBuildDecode;

// A chunk source decoded from a picture. Guards tiles.size() == w * h, the
// one shape at_rel relies on.
class UserBuild final : public Chunk {
 public:
  // Blank -> Mineral 1, "#" -> Mineral 56, every other character skipped; the
  // first w tile characters are the top row. A picture whose tile count is not
  // w * h yields no build but still reports the count, so the caller can leave
  // the chunk as generated and tell the user what was found.
  static UserBuildDecode decode(std::uint32_t w, std::uint32_t h, const UserBuildData& data);

  Mineral at_rel(std::uint32_t x, std::uint32_t y) const override;

  std::uint32_t w() const { return w_; }
  std::uint32_t h() const { return h_; }
  const std::vector<Mineral>& tiles() const { return tiles_; }

 private:
  UserBuild(std::vector<Mineral> tiles, std::uint32_t w, std::uint32_t h);

  std::vector<Mineral> tiles_;
  std::uint32_t w_;
  std::uint32_t h_;
};

struct UserBuildDecode {
  std::unique_ptr<UserBuild> build;  // null when tile_count != w * h
  std::size_t tile_count = 0;        // blanks and "#" found in the picture
};
