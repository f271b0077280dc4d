/*
 * Checks the decoding of a text picture into a grid of minerals. The text is read top row first
 * while the grid is stored bottom row first, so text row r of a picture h rows high lands at y = h
 * - 1 - r. Only blanks and hashes count as tiles, and a build is returned only when their number
 * equals width times height; the count is reported either way. One test takes the whole way from
 * file text through the parser to a readable chunk.
 */
#include "builds/userbuild.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A 16 x 16 picture with no symmetry, so a flipped, mirrored or transposed
// decoding shows up. Row 0 is the first line of text, drawn at the top.
bool wall_in_picture(std::uint32_t x, std::uint32_t text_row) { return (x * 3 + text_row * 5) % 7 < 2; }

// The lines carry no line breaks, so a caller can join them with or without breaks and compare the
// two decodings.
std::vector<std::string> picture_lines() {
  std::vector<std::string> lines;
  for (std::uint32_t row = 0; row < 16; ++row) {
    std::string line;
    for (std::uint32_t x = 0; x < 16; ++x) line += wall_in_picture(x, row) ? '#' : ' ';
    lines.push_back(line);
  }
  return lines;
}

// A wrong count is reported here but does not stop the test, and the returned pointer may then be
// null, so callers assert on it before reading.
std::unique_ptr<UserBuild> decode_16(const std::string& tiles) {
  UserBuildDecode decoded = UserBuild::decode(16, 16, UserBuildData{tiles});
  EXPECT_EQ(decoded.tile_count, 256u);
  return std::move(decoded.build);
}

TEST(UserBuild, SixteenLinesDecodeBottomUpAndLineBreaksDoNotMatter) {
  // The leading break matches a file whose opening quote is followed directly by a new line.
  std::string multi_line = "\n";
  std::string one_line;
  for (const std::string& line : picture_lines()) {
    multi_line += line + "\n";
    one_line += line;
  }
  const auto from_lines = decode_16(multi_line);
  const auto from_one_line = decode_16(one_line);
  ASSERT_NE(from_lines, nullptr);
  ASSERT_NE(from_one_line, nullptr);
  EXPECT_EQ(from_lines->tiles(), from_one_line->tiles());
  EXPECT_EQ(from_lines->w(), 16u);
  EXPECT_EQ(from_lines->h(), 16u);
  ASSERT_EQ(from_lines->tiles().size(), 256u);
  for (std::uint32_t y = 0; y < 16; ++y) {
    for (std::uint32_t x = 0; x < 16; ++x) {
      // Grid row y comes from text row 15 - y. For example, (0, 15) reads text row 0, where 0 % 7
      // = 0 gives a wall.
      const Mineral expected = wall_in_picture(x, 15 - y) ? minerals::bwall : minerals::empty;
      ASSERT_EQ(from_lines->at_rel(x, y), expected) << x << "," << y;
      // Pins the storage order as well: x runs fastest and each row takes 16 entries, so (3, 2) is
      // entry 35.
      ASSERT_EQ(from_lines->tiles()[x + y * 16], expected) << x << "," << y;
    }
  }
}

TEST(UserBuild, FirstLineIsTheTopRow) {
  std::string picture = std::string(16, '#') + "\n";
  for (int row = 1; row < 16; ++row) picture += std::string(16, ' ') + "\n";
  const auto build = decode_16(picture);
  ASSERT_NE(build, nullptr);
  EXPECT_EQ(build->at_rel(0, 15), minerals::bwall);
  EXPECT_EQ(build->at_rel(0, 0), minerals::empty);
  for (std::uint32_t y = 0; y < 16; ++y) {
    for (std::uint32_t x = 0; x < 16; ++x) {
      EXPECT_EQ(build->at_rel(x, y), y == 15 ? minerals::bwall : minerals::empty) << x << "," << y;
    }
  }
}

TEST(UserBuild, NonSquarePictureKeepsWidthAndHeightApart) {
  // Text rows, top first: "#  " and " ##".
  const UserBuildDecode decoded = UserBuild::decode(3, 2, UserBuildData{"#  \n ##\n"});
  ASSERT_NE(decoded.build, nullptr);
  // The last text row comes first, blank, hash, hash as 1, 56, 56, and then the top row as 56, 1,
  // 1. With width 3, (0, 1) is entry 3; mixing up width and height would read entry 2 instead.
  const std::vector<Mineral> bottom_up = {1, 56, 56, 56, 1, 1};
  EXPECT_EQ(decoded.build->tiles(), bottom_up);
  EXPECT_EQ(decoded.build->at_rel(0, 1), minerals::bwall);
  EXPECT_EQ(decoded.build->at_rel(2, 0), minerals::bwall);
}

// One picture with the size asked for. The expected tile count depends on the picture alone, while
// the decoded flag also depends on w and h.
struct Count {
  std::string name;
  std::string picture;
  std::uint32_t w;
  std::uint32_t h;
  std::size_t tile_count;
  bool decoded;
};

std::string lines(int count, const std::string& line) {
  std::string out;
  for (int i = 0; i < count; ++i) out += line + "\n";
  return out;
}

TEST(UserBuild, OnlyBlanksAndHashesAreTilesAndTheCountMustMatch) {
  const std::vector<Count> cases = {
      {"dots, tabs, letters, digits and other characters are skipped", "########....    \t\tab12\u00e9\U0001F600\r\n",
       12, 1, 12, true},
      {"sixteen lines with dots hold twelve tiles each", lines(16, "########....    "), 16, 12, 192, true},
      {"an indented line shifts the picture and adds a tile",
       lines(1, " " + std::string(16, '#')) + lines(15, std::string(16, ' ')), 16, 16, 257, false},
      {"a short line leaves too few tiles", lines(15, std::string(16, '#')) + std::string(15, '#'), 16, 16, 255, false},
      {"dots cannot stand for empty cells", lines(16, "########........"), 16, 16, 128, false},
      {"an empty picture", "", 16, 16, 0, false},
      {"no tile characters at all", "...\n\t\txyz", 16, 16, 0, false},
      // 65536 * 65536 wraps to 0 in 32 bits; an empty picture must not pass for it.
      {"a product past 32 bits", "", 65536, 65536, 0, false},
  };
  for (const Count& c : cases) {
    const UserBuildDecode decoded = UserBuild::decode(c.w, c.h, UserBuildData{c.picture});
    EXPECT_EQ(decoded.tile_count, c.tile_count) << c.name;
    EXPECT_EQ(decoded.build != nullptr, c.decoded) << c.name;
    if (decoded.build) {
      // Widening w first keeps the product from being computed in 32 bits.
      EXPECT_EQ(decoded.build->tiles().size(), std::size_t{c.w} * c.h) << c.name;
    }
  }
}

TEST(UserBuild, FileToChunkEndToEnd) {
  std::string file = "// drawn by hand\nUserBuildData(\n  author: \"someone\",\n  tiles: \"\n";
  for (const std::string& line : picture_lines()) file += line + "\n";
  file += "\",\n)\n";
  const Outcome<UserBuildData> parsed = parse_user_build_data(file);
  // The message is evaluated only when the assertion fails, so the Diagnostic is not fetched from
  // a variant that holds the parsed data.
  ASSERT_TRUE(std::holds_alternative<UserBuildData>(parsed)) << std::get<Diagnostic>(parsed).message;
  const ChunkSource chunk = decode_16(std::get<UserBuildData>(parsed).tiles);
  ASSERT_NE(chunk, nullptr);
  EXPECT_EQ(chunk->at_rel(0, 15), wall_in_picture(0, 0) ? minerals::bwall : minerals::empty);
  EXPECT_EQ(chunk->at_rel(15, 0), wall_in_picture(15, 15) ? minerals::bwall : minerals::empty);
}

TEST(UserBuildDeathTest, ReadingPastTheTilesStops) {
  // The grid has entries 0 to 255, and (0, 16) maps to 0 + 16 * 16 = 256, the first one past the
  // end.
  const auto build = decode_16(std::string(256, ' '));
  ASSERT_NE(build, nullptr);
  EXPECT_DEATH(build->at_rel(0, 16), "index out of bounds: the len is 256 but the index is 256");
}

}  // namespace
