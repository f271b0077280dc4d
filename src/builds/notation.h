#pragma once
// The object notation that user build files are written in, as reusable pieces:
// a cursor over UTF-8 text that reads blanks and comments, the attributes that
// may open a file, identifiers and strings, and skips a value of any form.
// Record layouts are read on top of it by their owners (see userbuild.cpp).
//
// The forms follow the notation's published EBNF grammar and its extensions
// document; a skipped value may be any of them:
//   - integers in base 10, 0x, 0o or 0b, with "_" between digits, an optional
//     sign and an optional suffix i8 i16 i32 i64 i128 u8 u16 u32 u64 u128
//     (5u8, -0x7fi16, 1_000u32);
//   - floats 1.5, 1., .5, 1e10, 2.5E-3, inf and NaN, signed or not, with an
//     optional suffix f32 or f64, which a decimal integer may take too (1f32);
//   - characters 'a' '\n' '\u{e9}', bytes b'a' b'\xff', strings "..." and
//     r#"..."# (any number of "#"), byte strings b"..." and br#"..."#; a byte
//     string takes the characters and escapes of a string, and \x80 to \xff;
//   - identifiers: units, enum variants, true, false, None; r#name raw
//     identifiers, whose name may also hold ".", "+" and "-" (r#a.b-c);
//   - lists [..], maps {key: value} with any value as key, tuples (..), and
//     named or positional records and variants, Some(..) included, each with
//     an optional trailing comma.
// Blanks are space, tab, line feed, carriage return, vertical tab, form feed,
// U+0085, U+200E, U+200F, U+2028 and U+2029; comments are "//" to the end of
// the line and nestable "/* */".
//
// Identifiers are Unicode: the grammar asks for XID_Start (or "_") followed by
// XID_Continue characters. Outside ASCII this is approximated by a table of
// ranges that hold no XID_Continue character at all (controls, spaces,
// punctuation, symbols, emoji, private use, noncharacters): every other scalar
// counts as a letter, except that combining diacritical marks (U+0300 to
// U+036F) may not start a name. Checked against Unicode 14.0, no identifier
// is refused; some symbols outside the table's ranges pass for letters.
//
// Errors are thrown as notation::Failure and caught by whoever started the
// read; a parse error is an expected outcome for a hand-written file, so it
// never reaches fail().
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include "base/diagnostic.h"

namespace notation {

// A failed read, thrown. Line and column of the diagnostic are 1-based; the
// column counts Unicode scalar values, so a tab or a multi-byte character
// takes one column, as an editor shows it.
struct Failure : std::exception {
  explicit Failure(Diagnostic d) : diagnostic(std::move(d)) {}
  const char* what() const noexcept override { return diagnostic.message.c_str(); }
  Diagnostic diagnostic;
};

// Brackets open at once, a record's own parentheses included. Skipping values
// recurses once per level, so this bounds the stack whatever the input.
inline constexpr std::uint32_t max_depth = 128;

// Guards two invariants the reading code relies on: the text is valid UTF-8,
// and the cursor always stands on a character boundary.
class Reader {
 public:
  // Fails when the text is not valid UTF-8. A leading byte order mark, which
  // some editors write, is dropped and does not count as a column.
  explicit Reader(std::string_view text);

  // Skips blanks, "//" line comments and (nestable) "/* */" block comments.
  void skip_blanks();
  bool at_end() const { return pos_ == text_.size(); }
  std::size_t offset() const { return pos_; }

  // Consumes c when it is the next character.
  bool eat(char c);
  // Consumes c or fails with "expected <expected>, found ...".
  void expect(char c, std::string_view expected);

  // Skips the attributes that may open a file, and the blanks after each:
  //   #![enable(implicit_some, unwrap_newtypes, ...)]  with one or more of the
  //     extensions implicit_some, unwrap_newtypes, unwrap_variant_newtypes and
  //     explicit_struct_names, and an optional trailing comma;
  //   #![type = "..."] and #![schema = "..."], which name a schema for tools.
  // Blanks and comments may stand between all their tokens. They are checked
  // and dropped: implicit_some and the unwrap extensions change how a value
  // maps onto a type, not how it is written, and explicit_struct_names, which
  // asks for a name on every record, is not enforced.
  void skip_attributes();

  // An identifier (see above); a raw identifier "r#name" reads as name. Read
  // one only where at_identifier().
  bool at_identifier() const;
  std::string_view identifier();

  // A quoted string with escapes, or a raw string r"..." / r#"..."#.
  bool at_string() const;
  // Read one only where at_string(). Returns the text with escapes decoded;
  // it is always valid UTF-8.
  std::string string();

  // Skips one value of any form listed above. depth is the number of brackets
  // already open around the value.
  void skip_value(std::uint32_t depth);

  // "expected <expected>, found <what stands at the cursor>".
  [[noreturn]] void fail_expected(std::string_view expected) const;
  [[noreturn]] void fail_expected_at(std::size_t offset, std::string_view expected) const;
  [[noreturn]] void fail_at(std::size_t offset, std::string message) const;

 private:
  // Which escapes a backslash may start. Text stops \x at \x7f so that what
  // it decodes to is always valid UTF-8; bytes are not text, and a byte
  // literal holds no \u{...} since one scalar may take several bytes.
  enum class Escapes { text, byte_string, byte };

  void skip_number();
  void skip_char();
  void skip_byte();
  void skip_byte_string();
  // Reads the escape at the cursor and returns the scalar or byte it stands for.
  char32_t read_escape(Escapes escapes);
  // Reads a quoted body, the cursor on its opening quote; opened_at is where
  // the whole literal starts. Decoded text is appended to out unless it is null.
  void quoted(std::size_t opened_at, Escapes escapes, std::string_view what, std::string* out);
  // Reads a raw body whose "#"s begin prefix bytes after the cursor and
  // returns what stands between its quotes.
  std::string_view raw(std::size_t prefix, std::string_view what);
  void skip_list(std::uint32_t depth);
  void skip_map(std::uint32_t depth);
  void skip_parenthesized(std::uint32_t depth);
  // Fails when one more bracket, the one at the cursor, would exceed max_depth.
  void open_bracket(std::uint32_t depth) const;
  std::string describe(std::size_t offset) const;
  std::string position(std::size_t offset) const;
  Diagnostic error_at(std::size_t offset, std::string message) const;

  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace notation
