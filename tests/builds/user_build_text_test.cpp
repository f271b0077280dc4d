/*
 * Checks that a wall picture can be written into the text of a build file and read back unchanged.
 * One helper makes the picture and another spells out the rows it should become, so the expected
 * text does not come from the code under test. Replacing is compared byte for byte around the
 * tiles, then the result goes through the parser, the decoder and walls_of to arrive at the
 * picture again.
 */
#include "builds/user_build_text.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "builds/userbuild.h"

namespace {

// A picture without symmetry: a wall at (x, y) where (x + 2 y) % 5 == 0.
WallPicture test_walls() {
  // Index x + 16 * y puts y = 0 at the bottom. For example (3, 1) is a wall, since 3 + 2 = 5, and
  // sits at index 19. A flipped or mirrored picture would therefore not compare equal.
  WallPicture walls{};
  for (std::uint32_t y = 0; y < 16; ++y)
    for (std::uint32_t x = 0; x < 16; ++x) walls[x + 16 * y] = (x + 2 * y) % 5 == 0;
  return walls;
}

// The same picture written out by hand, top row first.
std::string test_rows(const std::string& newline) {
  // The text opens with a newline so that the top row starts on a line of its own, clear of the
  // opening quote.
  std::string text = newline;
  // Text runs downwards while y grows upwards, so the first row written is y = 15.
  for (int y = 15; y >= 0; --y) {
    for (int x = 0; x < 16; ++x) text += (x + 2 * y) % 5 == 0 ? '#' : ' ';
    text += newline;
  }
  return text;
}

TEST(UserBuildText, PictureRowsRunFromTheTopDown) {
  WallPicture walls{};
  walls[0] = true;         // bottom-left
  walls[15 + 16 * 15] = true;  // top-right
  const std::string text = picture_text(walls);
  // One leading newline and 16 rows of 16 tiles plus a newline: 1 + 16 * 17 = 273.
  ASSERT_EQ(text.size(), 1u + 16u * 17u);
  EXPECT_EQ(text.substr(1, 17), std::string(15, ' ') + "#\n");
  // The bottom row, y = 0, starts at 1 + 15 * 17 = 256.
  EXPECT_EQ(text.substr(1 + 15 * 17, 17), "#" + std::string(15, ' ') + "\n");
}

// The input is before + old_body + after. The expected output keeps both outer parts and swaps the
// middle, so a byte changed outside the quotes fails the comparison.
struct ReplaceCase {
  const char* name;
  std::string before;  // the file up to and including the opening quote(s)
  std::string old_body;
  std::string after;  // from the closing quote(s) to the end of the file
  std::string newline = "\n";
};

TEST(UserBuildText, ReplacingTilesKeepsEveryOtherByte) {
  // Far fewer than 256 tiles: the old body need not be a valid picture to be replaced.
  const std::string old_rows = "\n" + std::string(16, '#') + "\n  # \n";
  // Several rows would mislead a plain text search: one has an escaped "tiles:" inside another
  // string, and the r## body contains a quote with a single hash, which does not end that string.
  const ReplaceCase cases[] = {
      {"readme form", "// A cottage.\nUserBuildData(\n    tiles: \"", old_rows, "\",\n)\n"},
      {"comments before and after, block and line",
       "/* made by hand */ // first\n// second\nUserBuildData( // the record\n  tiles: /* here */ \"", old_rows,
       "\" /* done */, // end\n) // after\n/* trailing */\n"},
      {"other fields before and after", "(\n  name: \"tiles: \\\"no\\\"\",\n  tiles: \"", old_rows,
       "\",\n  extra: [1, 2, (a: \"x\")],\n)"},
      {"record name left out", "(tiles:\"", "################", "\")"},
      {"raw string with hashes", "UserBuildData(\n  tiles: r##\"", "\"# quoted \"#\n" + std::string(256, ' '),
       "\"##,\n)\n"},
      {"plain raw string", "UserBuildData(tiles: r\"", old_rows, "\")\n"},
      {"byte order mark", "\xef\xbb\xbf(tiles: \"", old_rows, "\")\n"},
      {"CRLF", "// windows\r\nUserBuildData(\r\n    tiles: \"", "\r\n####\r\n", "\",\r\n)\r\n", "\r\n"},
  };
  const WallPicture walls = test_walls();
  for (const ReplaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome<std::string> replaced = replace_tiles(c.before + c.old_body + c.after, walls);
    ASSERT_TRUE(std::holds_alternative<std::string>(replaced)) << describe(std::get<Diagnostic>(replaced));
    EXPECT_EQ(std::get<std::string>(replaced), c.before + test_rows(c.newline) + c.after);
    // And the reader takes the result as the same picture.
    const Outcome<UserBuildData> read = parse_user_build_data(std::get<std::string>(replaced));
    ASSERT_TRUE(std::holds_alternative<UserBuildData>(read));
    // Parsing accepts the record, while decoding turns its tiles into a build. A null build means
    // that the tiles were refused.
    const UserBuildDecode decoded = UserBuild::decode(16, 16, std::get<UserBuildData>(read));
    ASSERT_NE(decoded.build, nullptr);
    EXPECT_EQ(walls_of(*decoded.build), walls);
  }
}

TEST(UserBuildText, AFileThatDoesNotParseIsRefusedWithItsPosition) {
  const Outcome<std::string> replaced = replace_tiles("UserBuildData(\n  tiles: 5,\n)\n", test_walls());
  ASSERT_TRUE(std::holds_alternative<Diagnostic>(replaced));
  EXPECT_EQ(std::get<Diagnostic>(replaced).line, 2u);
  // Empty text is refused too; replacing does not make up a record.
  EXPECT_TRUE(std::holds_alternative<Diagnostic>(replace_tiles("", test_walls())));
}

TEST(UserBuildText, ANewFileReadsBackAsThePicture) {
  const WallPicture walls = test_walls();
  const std::string text = new_user_build_text(walls, WorldTile{0x40000010, 0x80d00000});
  EXPECT_EQ(text, "// Drawn in the viewer: the chunk at 40000010, 80d00000.\nUserBuildData(\n    tiles: \"" +
                      test_rows("\n") + "\",\n)\n");
  const Outcome<UserBuildData> read = parse_user_build_data(text);
  ASSERT_TRUE(std::holds_alternative<UserBuildData>(read));
  const UserBuildDecode decoded = UserBuild::decode(16, 16, std::get<UserBuildData>(read));
  ASSERT_NE(decoded.build, nullptr);
  EXPECT_EQ(walls_of(*decoded.build), walls);
}

}  // namespace
