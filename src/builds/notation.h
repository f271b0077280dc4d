#pragma once
// The object notation that user build files are written in, as reusable pieces:
// a cursor over UTF-8 text that reads blanks and comments, identifiers and
// strings, and skips a value of any form. Record layouts are read on top of it
// by their owners (see userbuild.cpp).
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

  // Skips blanks, tabs, line breaks, "//" line comments and (nestable) "/* */"
  // block comments.
  void skip_blanks();
  bool at_end() const { return pos_ == text_.size(); }
  std::size_t offset() const { return pos_; }

  // Consumes c when it is the next character.
  bool eat(char c);
  // Consumes c or fails with "expected <expected>, found ...".
  void expect(char c, std::string_view expected);

  // An ASCII identifier: a letter or "_", then letters, digits and "_"; a raw
  // identifier "r#name" reads as name. Read one only where at_identifier().
  bool at_identifier() const;
  std::string_view identifier();

  // A quoted string with escapes, or a raw string r"..." / r#"..."#.
  bool at_string() const;
  // Read one only where at_string(). Returns the text with escapes decoded;
  // it is always valid UTF-8.
  std::string string();

  // Skips one value of any form: number, character, string, identifier, list,
  // map, tuple, or record with named fields or positional values. depth is the
  // number of brackets already open around the value.
  void skip_value(std::uint32_t depth);

  // "expected <expected>, found <what stands at the cursor>".
  [[noreturn]] void fail_expected(std::string_view expected) const;
  [[noreturn]] void fail_expected_at(std::size_t offset, std::string_view expected) const;
  [[noreturn]] void fail_at(std::size_t offset, std::string message) const;

 private:
  void skip_number();
  void skip_char();
  void read_escape(std::string& out);
  std::string raw_string();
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
