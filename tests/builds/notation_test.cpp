/*
 * Feeds text to parse_user_build_data and checks which of two results comes back: the record with
 * its decoded tiles, or a diagnostic with line, column and message. Tables drive the first three
 * tests: accepted spellings of the record, values to be skipped in unknown fields, and bad input
 * with the place and wording of its error. The last two tests generate nested input, to pin the
 * exact depth limit and to show that extreme depth ends in a diagnostic. Failures in the tables
 * are reported per case, so one run shows every broken entry.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "builds/userbuild.h"

namespace {

using namespace std::string_literals;

// One accepted input with the text its tiles field must decode to. The name identifies the case in
// failure output, where the input itself may hold line breaks, tabs or a byte order mark that
// would be hard to read.
struct Good {
  std::string name;
  std::string input;
  std::string tiles;
};

TEST(UserBuildDataReader, AcceptsTheRecordInEveryWrittenForm) {
  // Expected tiles are compared byte for byte, so line breaks inside a string stay as written, a
  // CRLF pair included. An ordinary string decodes escapes while a raw string keeps them, and a
  // raw string opened with two hashes ends only at a quote followed by two hashes: r##"a"#b"##
  // holds a"#b. The expected text of the escape case needs the s suffix because it contains a NUL;
  // built from a plain character pointer, the string would end there. The name r#tiles counts as
  // tiles, and a tiles field nested in another value does not.
  const std::vector<Good> cases = {
      {"named", R"(UserBuildData(tiles: "# "))", "# "},
      {"unnamed", R"((tiles: "# "))", "# "},
      {"trailing comma", "UserBuildData(\n  tiles: \"#\",\n)\n", "#"},
      {"blanks between all tokens", " \t\r\n UserBuildData \n ( \t tiles \n : \n \"#\" \n , \n ) \n ", "#"},
      {"comments everywhere",
       "// head\nUserBuildData /* a */ ( // b\n /* c */ tiles /* d */ : /* e */ \"#\" /* f */ , // g\n"
       " /* h */ ) /* i */ // tail without line break",
       "#"},
      {"nested block comment", "/* outer /* inner */ still comment */ (tiles: \"#\")", "#"},
      {"comment markers inside the string are text", R"((tiles: "// /* */"))", "// /* */"},
      {"picture lines belong to the string", "(tiles: \"\n## \n  #\n\")", "\n## \n  #\n"},
      {"escapes decoded", R"((tiles: "\"\\\n\r\t\0\'\x41\x7f\u{23}\u{e9}\u{1F600}"))",
       "\"\\\n\r\t\0'A\x7f#\u00e9\U0001F600"s},
      {"raw string keeps backslashes", R"((tiles: r"a\nb"))", "a\\nb"},
      {"raw string with hashes", R"((tiles: r##"a"#b"##))", "a\"#b"},
      {"empty raw string", R"((tiles: r#""#))", ""},
      {"non-ASCII text", "(tiles: \"\u00e9\u6f22\U0001F600\")", "\u00e9\u6f22\U0001F600"},
      {"byte order mark", "\xef\xbb\xbf(tiles: \"#\")", "#"},
      {"CRLF line endings", "UserBuildData(\r\n  tiles: \"#\r\n#\",\r\n)\r\n", "#\r\n#"},
      {"raw identifier", R"((r#tiles: "#", r#type: 1))", "#"},
      {"field named like tiles inside a skipped value", R"((a: (tiles: 1), tiles: "#", b: S(tiles: "x")))", "#"},
      {"non-ASCII field names beside tiles", "(Gr\u00f6\u00dfe: 1, tiles: \"#\", r#stra\u00dfe: 2)", "#"},
      {"extension", "#![enable(implicit_some)]\nUserBuildData(tiles: \"#\")", "#"},
      {"every extension, comments and blanks around them",
       "// head\n#![enable(implicit_some, unwrap_newtypes,)]\n/* a */ # ! [ enable ( unwrap_variant_newtypes /* b */ ,"
       "\n explicit_struct_names ) ] // c\n(tiles: \"#\")",
       "#"},
      {"extension after a byte order mark", "\xef\xbb\xbf#![enable(unwrap_newtypes)](tiles: \"#\")", "#"},
      {"type and schema attributes",
       "#![type = \"builds::UserBuildData\"]\n#![schema = r\"user_build.schema.ron\"]\n(tiles: \"#\")", "#"},
  };
  for (const Good& c : cases) {
    const Outcome<UserBuildData> result = parse_user_build_data(c.input);
    // get_if gives null when the result holds a diagnostic. The branch below reports that message
    // and goes on to the next case, since reading data->tiles through the null pointer would end
    // the whole run.
    const auto* data = std::get_if<UserBuildData>(&result);
    if (data == nullptr) {
      ADD_FAILURE() << c.name << ": " << std::get<Diagnostic>(result).message;
      continue;
    }
    EXPECT_EQ(data->tiles, c.tiles) << c.name;
  }
}

// An unknown field is no error, but the reader still has to find exactly where its value ends, or
// it would miss the field that follows. Each value form is therefore tried on its own, inside an
// otherwise minimal record.
TEST(UserBuildDataReader, SkipsUnknownFieldsOfEveryValueForm) {
  // Several entries stand here because their start or end is easy to misread. A lone r and r#x are
  // identifiers although raw strings also begin with r; inff32 is inf with the suffix f32; "1."
  // and ".5" lack digits on one side of the point. Quotes inside a value, as in r###"x"##y"###,
  // must not end it early, and brackets, commas and comments inside a list or map belong to that
  // value. Entries in ordinary C++ literals double their backslashes, so "'\\n'" reaches the
  // reader as a quoted escape of two characters.
  const std::vector<std::string> values = {
      "0",
      "-12",
      "+3",
      "1_000",
      "0xFF_ff",
      "-0b1010",
      "0o17",
      "1.5",
      "-2.5e-3",
      "1E10",
      "6.02e+23",
      ".5",
      "1.",
      "inf",
      "-inf",
      "NaN",
      "true",
      "false",
      "'a'",
      "'\\n'",
      "'\\''",
      "'\\u{1F600}'",
      "'\\x41'",
      "'\u00e9'",
      R"("s\"t\\r")",
      "\"\"",
      R"(r"raw")",
      R"(r#"a "quoted" raw"#)",
      R"(r###"x"##y"###)",
      "[]",
      "[1, 2,]",
      "[[], [[]]]",
      "{}",
      R"({"a": 1, 2: [3], (1, 2): Some(4),})",
      "()",
      "(1, \"two\", [3])",
      "(1,)",
      "Point(x: 1, y: 2,)",
      "Point ( x : 1 )",
      "Pair(1, 2)",
      "Unit()",
      "Unit",
      "None",
      "Some(Some([1]))",
      "Some (1)",
      "(a: 1)",
      "[ // c\n 1 /* c */ ]",
      "Map({\"k\": [(1, 'c'), (2, 'd')]})",
      "r",
      "r#x",
      // Type suffixes: integers take i8 to i128 and u8 to u128 in every base,
      // floats and decimal integers f32 and f64.
      "5u8",
      "-12i64",
      "+7i128",
      "1i8",
      "2i16",
      "3i32",
      "4u16",
      "6u32",
      "9u64",
      "1_000_000u128",
      "1_u8",
      "0xFFu8",
      "0x7fi16",
      "-0b1010_i8",
      "0o17u16",
      "1.5f32",
      "-2.5e-3f64",
      "1f32",
      "1_000f64",
      ".5f32",
      "1.f64",
      "1e10f32",
      "-inff32",
      "+NaNf64",
      "inff64",
      "NaNf32",
      // Bytes and byte strings: a byte string takes any character and the
      // escapes of a string, \x80 to \xff included.
      "b'x'",
      "b' '",
      "b'\"'",
      "b'\\''",
      "b'\\n'",
      "b'\\x00'",
      "b'\\xff'",
      R"(b"bytes \x00\xff")",
      "b\"\"",
      "b\"\\u{e9} \u00e9 \\\" \\\\ \\n\"",
      R"(br"raw bytes")",
      R"(br#"with "quotes""#)",
      R"(br##"a"#b"##)",
      "br\"\"",
      R"([b'a', b"b", br"c"])",
      R"({b"k": b'v', b'k': br"v"})",
      // Unicode identifiers, and raw identifiers with ".", "+" and "-".
      "\u00dcn\u00efc\u00f6d\u00e9",
      "\u00dcn\u00efc\u00f6d\u00e9(1)",
      "Farbe(gr\u00fcn: 1, Gr\u00f6\u00dfe: 2)",
      "\u540d\u524d",
      "\u03a9\u03bc\u03ad\u03b3\u03b1(1, 2)",
      "e\u0301t\u00e9",
      "_\u00fc",
      "r#\u00dcn\u00ef",
      "r#a.b-c+1",
      "r#1",
      // Every blank of the grammar.
      "[1,\v2,\f3,\u0085 4,\u200e5,\u200f6,\u2028 7,\u2029 8]",
  };
  for (const std::string& value : values) {
    // The value stands on both sides of tiles. The first copy shows that reading resumes correctly
    // at the comma and reaches tiles; the second shows that skipping still works once tiles has
    // been read, and that a value may be ended by a line break and the closing parenthesis instead
    // of a comma.
    const std::string input = "UserBuildData(\n  before: " + value + ",\n  tiles: \"#\",\n  after: " + value + "\n)";
    const Outcome<UserBuildData> result = parse_user_build_data(input);
    const auto* data = std::get_if<UserBuildData>(&result);
    if (data == nullptr) {
      const Diagnostic& e = std::get<Diagnostic>(result);
      // Positions refer to the assembled input, not to the value alone. The first copy starts at
      // 2:11, after the ten characters of "  before: "; for a value without line breaks the second
      // starts at 4:10.
      ADD_FAILURE() << value << " -> " << e.line << ":" << e.column << ": " << e.message;
      continue;
    }
    // The tiles text must come from the real field. Strings that occur inside the skipped values,
    // such as the "two" in a tuple, must not replace it, neither before nor after it was read.
    EXPECT_EQ(data->tiles, "#") << value;
  }
}

// One rejected input with the place and wording of its diagnostic. Line and column both start at
// 1, so an empty input fails at 1:1, and end of input is the position just after the last
// character.
struct Bad {
  std::string input;
  std::size_t line;
  std::size_t column;
  std::string message;  // a part of the message
};

TEST(UserBuildDataReader, ReportsWhereAndWhatForBadInput) {
  const std::vector<Bad> cases = {
      // Record structure.
      {"", 1, 1, "expected `UserBuildData` or `(`, found end of input"},
      {"  \n // only a comment\n", 3, 1, "expected `UserBuildData` or `(`, found end of input"},
      {R"(Other(tiles: "#"))", 1, 1, "expected `UserBuildData` or `(`, found `Other`"},
      {"userbuilddata(tiles: \"#\")", 1, 1, "found `userbuilddata`"},
      {"UserBuildData", 1, 14, "expected `(`, found end of input"},
      {R"(UserBuildData "#")", 1, 15, "expected `(`, found `\"`"},
      {R"("#")", 1, 1, "expected `UserBuildData` or `(`, found `\"`"},
      {"()", 1, 2, "expected field `tiles`, found `)`"},
      {"(other: 1,\n)", 2, 1, "expected field `tiles`, found `)`"},
      {R"((tiles: "a", tiles: "b"))", 1, 14, "expected `tiles` only once, found it a second time"},
      {"(tiles: 5)", 1, 9, "expected a string for `tiles`, found `5`"},
      {"(tiles: 'a')", 1, 9, "expected a string for `tiles`, found `'`"},
      {"(tiles: [\"a\"])", 1, 9, "expected a string for `tiles`, found `[`"},
      {"(tiles: None)", 1, 9, "found `None`"},
      {"(tiles:)", 1, 8, "expected a string for `tiles`, found `)`"},
      {R"((tiles "a"))", 1, 8, "expected `:`, found `\"`"},
      {R"((tiles: "a" x: 1))", 1, 13, "expected `,` or `)`, found `x`"},
      {R"((tiles: "a",, ))", 1, 13, "expected a field name or `)`, found `,`"},
      {R"((5: 1, tiles: "a"))", 1, 2, "expected a field name or `)`, found `5`"},
      {R"(("tiles": "a"))", 1, 2, "expected a field name or `)`, found `\"`"},
      {R"((r"tiles": "a"))", 1, 2, "expected a field name or `)`, found a raw string"},
      {"(tiles: \"a\"", 1, 12, "expected `,` or `)`, found end of input"},
      {"(tiles: \"a\",", 1, 13, "expected a field name or `)`, found end of input"},
      // Trailing content.
      {R"((tiles: "a") x)", 1, 14, "expected end of input after the record, found `x`"},
      {R"((tiles: "a")(tiles: "b"))", 1, 13, "found `(`"},
      {"(tiles: \"a\")\n// fine\n/* fine */ ;", 3, 12, "found `;`"},
      {"(tiles: \"a\")\x01", 1, 13, "found character U+0001"},
      {"(tiles: \"a\") /", 1, 14, "found `/`"},
      // Strings and escapes.
      {"(tiles: \"abc", 1, 13, "expected `\"` to close the string opened at 1:9, found end of input"},
      {"(tiles: r#\"abc\")", 1, 17, "expected `\"#` to close the raw string opened at 1:9"},
      {R"((tiles: "a\qb"))", 1, 11, "expected an escape"},
      {R"((tiles: "\x80"))", 1, 10, "expected an escape"},
      {R"((tiles: "\x4"))", 1, 10, "expected an escape"},
      {R"((tiles: "\u1234"))", 1, 12, "expected `{` after `\\u`"},
      {R"((tiles: "\u{}"))", 1, 13, "expected a hexadecimal digit in `\\u{...}`, found `}`"},
      {R"((tiles: "\u{1234567}"))", 1, 19, "expected at most 6 hexadecimal digits"},
      {R"((tiles: "\u{12"))", 1, 15, "expected `}` to close `\\u{...}`, found `\"`"},
      {R"((tiles: "\u{D800}"))", 1, 10, "expected a Unicode scalar value"},
      {R"((tiles: "\u{110000}"))", 1, 10, "expected a Unicode scalar value"},
      {"(tiles: \"\\", 1, 11,
       "expected an escape (\\\" \\' \\\\ \\n \\r \\t \\0 \\x00 to \\x7f or \\u{...}), found end of input"},
      // Comments.
      {"/* never closed", 1, 16, "expected `*/` to close the comment opened at 1:1, found end of input"},
      {"(tiles: \"a\") /* /* */ ", 1, 23, "to close the comment opened at 1:14"},
      // Skipped values.
      {R"((x: , tiles: "a"))", 1, 5, "expected a value, found `,`"},
      {R"((x: [1 2], tiles: "a"))", 1, 8, "expected `,` or `]`, found `2`"},
      {R"((x: {1 2}, tiles: "a"))", 1, 8, "expected `:`, found `2`"},
      {R"((x: {1: 2 3}, tiles: "a"))", 1, 11, "expected `,` or `}`, found `3`"},
      {R"((x: (a: 1, 2), tiles: "a"))", 1, 12, "expected a field name or `)`, found `2`"},
      {R"((x: (1, a: 2), tiles: "a"))", 1, 10, "expected `,` or `)`, found `:`"},
      {R"((x: 0x, tiles: "a"))", 1, 7, "expected a hexadecimal digit, found `,`"},
      {R"((x: 0b_, tiles: "a"))", 1, 8, "expected a binary digit, found `,`"},
      {R"((x: 0o8, tiles: "a"))", 1, 7, "expected an octal digit, found `8`"},
      {R"((x: 1e, tiles: "a"))", 1, 7, "expected a digit in the exponent, found `,`"},
      {R"((x: ., tiles: "a"))", 1, 6, "expected a digit, found `,`"},
      {R"((x: -, tiles: "a"))", 1, 6, "expected a digit, found `,`"},
      {R"((x: -foo, tiles: "a"))", 1, 6, "expected a number, found `foo`"},
      {R"((x: 12abc, tiles: "a"))", 1, 7, "expected `,` or `)`, found `abc`"},
      {R"((x: '', tiles: "a"))", 1, 6, "expected a character, found `'`"},
      {R"((x: 'ab', tiles: "a"))", 1, 7, "expected `'` to close the character opened at 1:5, found `b`"},
      {R"((x: '\z', tiles: "a"))", 1, 6, "expected an escape"},
      {R"((x: @, tiles: "a"))", 1, 5, "expected a value, found `@`"},
      {"(x: [1,\n", 2, 1, "expected a value, found end of input"},
      // Type suffixes.
      {R"((x: 5u7, tiles: "a"))", 1, 6,
       "expected a type suffix (`i8` to `i128`, `u8` to `u128`, `f32` or `f64`), found `u7`"},
      {R"((x: 5u8x, tiles: "a"))", 1, 6, "`f32` or `f64`), found `u8x`"},
      {R"((x: 5i, tiles: "a"))", 1, 6, "expected a type suffix"},
      {R"((x: 1.5u8, tiles: "a"))", 1, 8, "expected a float suffix (`f32` or `f64`), found `u8`"},
      {R"((x: 1e3i32, tiles: "a"))", 1, 8, "expected a float suffix"},
      {R"((x: 1.5f16, tiles: "a"))", 1, 8, "expected a float suffix (`f32` or `f64`), found `f16`"},
      {R"((x: 0b1f32, tiles: "a"))", 1, 8,
       "expected an integer suffix (`i8` to `i128` or `u8` to `u128`), found `f32`"},
      {R"((x: 0o7u256, tiles: "a"))", 1, 8, "expected an integer suffix"},
      {R"((x: -inff16, tiles: "a"))", 1, 6, "expected a number, found `inff16`"},
      // Bytes and byte strings.
      {R"((x: b'ab', tiles: "a"))", 1, 8, "expected `'` to close the byte opened at 1:5, found `b`"},
      {R"((x: b'', tiles: "a"))", 1, 7, "expected a byte (an ASCII character or an escape), found `'`"},
      {"(x: b'\u00e9', tiles: \"a\")", 1, 7, "expected a byte (an ASCII character or an escape), found `\u00e9`"},
      {R"((x: b'\u{41}', tiles: "a"))", 1, 7, "expected an escape (\\\" \\' \\\\ \\n \\r \\t \\0 or \\x00 to \\xff)"},
      {R"((x: b"\x4", tiles: "a"))", 1, 7, "\\x00 to \\xff or \\u{...}), found"},
      {R"((x: b"\xff\q", tiles: "a"))", 1, 11, "expected an escape"},
      {R"((x: "\xff", tiles: "a"))", 1, 6, "\\x00 to \\x7f or \\u{...}), found"},
      {R"((x: br"unterminated)", 1, 20, "expected `\"` to close the raw byte string opened at 1:5, found end of input"},
      {R"((x: br##"a"#)", 1, 13, "expected `\"##` to close the raw byte string opened at 1:5"},
      {R"((x: b"open)", 1, 11, "expected `\"` to close the byte string opened at 1:5, found end of input"},
      {R"((tiles: b"#"))", 1, 9, "expected a string for `tiles`, found a byte string"},
      {R"((tiles: br"#"))", 1, 9, "expected a string for `tiles`, found a byte string"},
      {R"((b"x": 1, tiles: "a"))", 1, 2, "expected a field name or `)`, found a byte string"},
      // Identifiers: a currency sign or a multiplication sign is no letter, a
      // combining mark does not start a name.
      {"(x: \u20acuro, tiles: \"a\")", 1, 5, "expected a value, found `\u20ac`"},
      {"(x: \u0301a, tiles: \"a\")", 1, 5, "expected a value, found `\u0301`"},
      {"(x: a\u00d7b, tiles: \"a\")", 1, 6, "expected `,` or `)`, found `\u00d7`"},
      // A long name is cut short in the message, between two characters.
      {"(tiles: \"a\") " + std::string(12, 'x') + "\u540d\u540d\u540d\u540d\u540d\u540d\u540d\u540d", 1, 14,
       "found `" + std::string(12, 'x') + "\u540d\u540d\u540d\u540d\u540d\u540d...`"},
      // Attributes.
      {"#![enable(", 1, 11,
       "expected an extension (`implicit_some`, `unwrap_newtypes`, `unwrap_variant_newtypes` or "
       "`explicit_struct_names`), found end of input"},
      {"#![unknown]\n(tiles: \"a\")", 1, 4, "expected `enable`, `type` or `schema`, found `unknown`"},
      {"#![enable(implicit_some, unknown_extension)]\n(tiles: \"a\")", 1, 26,
       "expected an extension (`implicit_some`, `unwrap_newtypes`, `unwrap_variant_newtypes` or "
       "`explicit_struct_names`), found `unknown_extension`"},
      {"#![enable(Implicit_Some)]", 1, 11, "found `Implicit_Some`"},
      {"#![enable()]", 1, 11, "expected an extension"},
      {"#![enable(implicit_some unwrap_newtypes)]", 1, 25, "expected `,` or `)`, found `unwrap_newtypes`"},
      {"#![enable(implicit_some)]", 1, 26, "expected `UserBuildData` or `(`, found end of input"},
      {"#![enable(implicit_some)\n(tiles: \"a\")", 2, 1, "expected `]`, found `(`"},
      {"#[enable(implicit_some)]", 1, 2, "expected `!`, found `[`"},
      {"#!(enable(implicit_some))", 1, 3, "expected `[`, found `(`"},
      {"#![enable implicit_some]", 1, 11, "expected `(`, found `implicit_some`"},
      {"#![type \"a\"]", 1, 9, "expected `=`, found `\"`"},
      {"#![schema = 5]", 1, 13, "expected a string, found `5`"},
      {"(tiles: \"a\")\n#![enable(implicit_some)]", 2, 1, "expected end of input after the record, found `#`"},
      {"UserBuildData #![enable(implicit_some)] (tiles: \"a\")", 1, 15, "expected `(`, found `#`"},
      // Columns count characters, not bytes; a tab is one column.
      {"(\n  x: \"\u00e9\u00e9\u00e9\", y: \U0001F600, tiles: \"a\")", 2, 16, "expected a value, found `\U0001F600`"},
      {"(\n\t\tx: ?,", 2, 6, "found `?`"},
      {"(tiles\n\n", 3, 1, "expected `:`, found end of input"},
      {"(tiles\n:\n5)", 3, 1, "found `5`"},
      // A CRLF pair is one line break, and its carriage return no column.
      {"(tiles\r\n:\r\n5)", 3, 1, "found `5`"},
      {"UserBuildData(\r\n  tiles: \"#\",\r\n  tiles: \"#\",\r\n)\r\n", 3, 3, "expected `tiles` only once"},
      {"// a\r\n/* b\r\n c */ (\r\n\tx: ?,", 4, 5, "found `?`"},
      {"(tiles: \"a\") \r\n\r\n  x", 3, 3, "expected end of input after the record, found `x`"},
      // Bytes that are not UTF-8, wherever they stand.
      {"(tiles: \"\xff\")", 1, 10, "expected UTF-8 text, found byte 0xff"},
      {"// \xfe\n(tiles: \"a\")", 1, 4, "found byte 0xfe"},
      {"(tiles: \"\xc0\xaf\")", 1, 10, "found byte 0xc0"},          // overlong "/"
      {"(tiles: \"\xe0\x80\xaf\")", 1, 10, "found byte 0xe0"},      // overlong "/"
      {"(tiles: \"\xed\xa0\x80\")", 1, 10, "found byte 0xed"},      // surrogate
      {"(tiles: \"\xf4\x90\x80\x80\")", 1, 10, "found byte 0xf4"},  // past U+10FFFF
      {"(tiles: \"\x80\")", 1, 10, "found byte 0x80"},              // lone continuation
      {"(tiles: \"\u00e9\")\xe2\x82", 1, 13, "found byte 0xe2"},    // cut short at the end
      {"(tiles: \"a\0b\xff\")"s, 1, 13, "found byte 0xff"},
  };
  for (const Bad& c : cases) {
    const Outcome<UserBuildData> result = parse_user_build_data(c.input);
    // Null here means that the reader accepted the input, which is the failure in this test. There
    // is no position to compare then, so the case is reported and skipped.
    const auto* e = std::get_if<Diagnostic>(&result);
    if (e == nullptr) {
      ADD_FAILURE() << "accepted: " << c.input;
      continue;
    }
    // Line, column and message are separate expectations, so one wrong case shows all of its
    // differences at once. The full message is printed with each, because the table often holds
    // just a fragment of it.
    EXPECT_EQ(e->line, c.line) << c.input << " -> " << e->message;
    EXPECT_EQ(e->column, c.column) << c.input << " -> " << e->message;
    // A fragment may match anywhere in the message, so a case can check only the part that matters
    // to it. The case with the long name does pin the cut: of 12 letters and eight characters of
    // three bytes, 36 bytes in all, the first 30 must appear, followed by "...".
    EXPECT_NE(e->message.find(c.message), std::string::npos) << c.input << " -> " << e->message;
  }
}

// One way to open and close a single level of nesting. The bracket offset is needed because the
// depth error points at the bracket itself, not at a name before it: in "S(a: " the parenthesis is
// at offset 1.
struct Nesting {
  std::string open;
  std::string close;
  std::size_t bracket;  // where the bracket stands within open
};

// Wraps the number 1 in the given count of levels and puts the result in an unknown field before
// tiles. Two levels of "[" give (x: [[1]], tiles: "#"). All levels use the same closing text, so
// appending it repeatedly closes them in the right order. With 0 levels the value is the bare 1.
std::string nested(const Nesting& form, std::size_t levels) {
  std::string open, close;
  for (std::size_t i = 0; i < levels; ++i) {
    open += form.open;
    close += form.close;
  }
  return "(x: " + open + "1" + close + ", tiles: \"#\")";
}

// The record's own parentheses are the first level, so 127 nested values reach
// the limit and 128 pass it.
TEST(UserBuildDataReader, LimitsNestingTo128Levels) {
  // A list, a tuple, a named record and a map, since each kind of bracket has to count towards the
  // same limit. The tuple closes with ",)" so that each level is a tuple of one element, as in
  // ((1,),).
  const std::vector<Nesting> forms = {{"[", "]", 0}, {"(", ",)", 0}, {"S(a: ", ")", 1}, {"{0: ", "}", 0}};
  for (const Nesting& form : forms) {
    EXPECT_TRUE(std::holds_alternative<UserBuildData>(parse_user_build_data(nested(form, 127)))) << form.open;

    // One level more than the accepted input above, and otherwise well formed with every bracket
    // closed, so depth is the sole reason to reject it.
    const Outcome<UserBuildData> too_deep = parse_user_build_data(nested(form, 128));
    const auto* e = std::get_if<Diagnostic>(&too_deep);
    // ASSERT leaves the test at once, because the lines below dereference e; with EXPECT a wrongly
    // accepted input would lead to a null read.
    ASSERT_NE(e, nullptr) << form.open;
    EXPECT_NE(e->message.find("expected at most 128 levels of nesting"), std::string::npos) << e->message;
    EXPECT_EQ(e->line, 1u);
    // The value starts at column 5, after "(x: ". The bracket that passes the limit belongs to the
    // 128th opener, so 127 whole openers precede it. For "[" that is 5 + 127 + 0 = 132, and for
    // "S(a: ", five characters long, 5 + 635 + 1 = 641.
    EXPECT_EQ(e->column, 5 + 127 * form.open.size() + form.bracket) << form.open;
  }
}

// Guards the call stack: a reader that made a nested call for each of these openers before
// checking the depth could exhaust it and crash, where a diagnostic is wanted. The limit must
// therefore take effect on the way down, not after the value has been read.
TEST(UserBuildDataReader, RejectsDeepNestingWithoutRecursingIntoIt) {
  for (const std::string& opener : {"["s, "("s, "Some("s, "{0:"s}) {
    std::string input = "(x: ";
    // Nothing is ever closed, and no tiles field follows. The input has a second fault at its far
    // end, which for "Some(" lies 500004 characters in, and the reader must stop long before
    // reaching it.
    for (int i = 0; i < 100000; ++i) input += opener;
    const Outcome<UserBuildData> result = parse_user_build_data(input);
    const auto* e = std::get_if<Diagnostic>(&result);
    ASSERT_NE(e, nullptr) << opener;
    // The wording tells the two faults apart. A complaint about the end of input would also be a
    // diagnostic and pass the check above, but it would mean that the reader had gone through all
    // the levels first.
    EXPECT_NE(e->message.find("levels of nesting"), std::string::npos) << e->message;
  }
}

}  // namespace
