#include "builds/notation.h"

#include <cstdio>

namespace notation {
namespace {

constexpr std::size_t none = std::string_view::npos;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ident_start(char c) { return is_letter(c) || c == '_'; }
bool is_ident_continue(char c) { return is_ident_start(c) || is_digit(c); }
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

int hex_value(char c) {
  if (is_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The offset of the first byte that does not belong to a well-formed UTF-8
// sequence (overlong forms, surrogates and values past U+10FFFF included), or
// none.
std::size_t invalid_utf8_at(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xbf;
    if (c >= 0xc2 && c <= 0xdf) {
      length = 2;
    } else if (c >= 0xe0 && c <= 0xef) {
      length = 3;
      if (c == 0xe0) low = 0xa0;
      if (c == 0xed) high = 0x9f;
    } else if (c >= 0xf0 && c <= 0xf4) {
      length = 4;
      if (c == 0xf0) low = 0x90;
      if (c == 0xf4) high = 0x8f;
    } else {
      return i;
    }
    if (s.size() - i < length) return i;
    const auto second = static_cast<unsigned char>(s[i + 1]);
    if (second < low || second > high) return i;
    for (std::size_t k = 2; k < length; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xc0) != 0x80) return i;
    }
    i += length;
  }
  return none;
}

// Only called on valid UTF-8, where the lead byte alone gives the length.
std::size_t scalar_length(char lead) {
  const auto c = static_cast<unsigned char>(lead);
  if (c < 0x80) return 1;
  if (c < 0xe0) return 2;
  if (c < 0xf0) return 3;
  return 4;
}

void append_utf8(std::string& out, char32_t v) {
  if (v < 0x80) {
    out += static_cast<char>(v);
  } else if (v < 0x800) {
    out += static_cast<char>(0xc0 | (v >> 6));
    out += static_cast<char>(0x80 | (v & 0x3f));
  } else if (v < 0x10000) {
    out += static_cast<char>(0xe0 | (v >> 12));
    out += static_cast<char>(0x80 | ((v >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (v & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (v >> 18));
    out += static_cast<char>(0x80 | ((v >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((v >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (v & 0x3f));
  }
}

// The number of "#" of a raw string starting at offset, or none when no raw
// string starts there.
std::size_t raw_string_hashes(std::string_view text, std::size_t offset) {
  if (offset >= text.size() || text[offset] != 'r') return none;
  std::size_t i = offset + 1;
  while (i < text.size() && text[i] == '#') ++i;
  if (i == text.size() || text[i] != '"') return none;
  return i - offset - 1;
}

bool string_starts(std::string_view text, std::size_t offset) {
  return offset < text.size() && (text[offset] == '"' || raw_string_hashes(text, offset) != none);
}

// The length of the identifier starting at offset, "r#" of a raw identifier
// included, or 0.
std::size_t identifier_length(std::string_view text, std::size_t offset) {
  std::size_t i = offset;
  if (text.substr(i).starts_with("r#")) i += 2;
  if (i >= text.size() || !is_ident_start(text[i])) return 0;
  while (i < text.size() && is_ident_continue(text[i])) ++i;
  return i - offset;
}

}  // namespace

Reader::Reader(std::string_view text) : text_(text) {
  constexpr std::string_view byte_order_mark = "\xef\xbb\xbf";
  if (text_.starts_with(byte_order_mark)) text_.remove_prefix(byte_order_mark.size());
  const std::size_t bad = invalid_utf8_at(text_);
  if (bad != none) {
    char byte[8];
    std::snprintf(byte, sizeof byte, "0x%02x", static_cast<unsigned char>(text_[bad]));
    fail_at(bad, std::string("expected UTF-8 text, found byte ") + byte);
  }
}

void Reader::skip_blanks() {
  while (pos_ < text_.size()) {
    const char c = text_[pos_];
    if (is_blank(c)) {
      ++pos_;
    } else if (text_.substr(pos_).starts_with("//")) {
      const std::size_t end = text_.find('\n', pos_);
      pos_ = end == none ? text_.size() : end + 1;
    } else if (text_.substr(pos_).starts_with("/*")) {
      const std::size_t start = pos_;
      std::size_t open = 0;
      do {
        if (pos_ >= text_.size()) {
          fail_at(pos_, "expected `*/` to close the comment opened at " + position(start) +
                            ", found end of input");
        }
        if (text_.substr(pos_).starts_with("/*")) {
          ++open;
          pos_ += 2;
        } else if (text_.substr(pos_).starts_with("*/")) {
          --open;
          pos_ += 2;
        } else {
          ++pos_;
        }
      } while (open > 0);
    } else {
      return;
    }
  }
}

bool Reader::eat(char c) {
  if (pos_ < text_.size() && text_[pos_] == c) {
    ++pos_;
    return true;
  }
  return false;
}

void Reader::expect(char c, std::string_view expected) {
  if (!eat(c)) fail_expected(expected);
}

bool Reader::at_identifier() const {
  return !string_starts(text_, pos_) && identifier_length(text_, pos_) > 0;
}

std::string_view Reader::identifier() {
  std::string_view name = text_.substr(pos_, identifier_length(text_, pos_));
  pos_ += name.size();
  if (name.starts_with("r#")) name.remove_prefix(2);
  return name;
}

bool Reader::at_string() const { return string_starts(text_, pos_); }

std::string Reader::string() {
  if (text_[pos_] == 'r') return raw_string();
  const std::size_t start = pos_++;
  std::string out;
  for (;;) {
    const std::size_t stop = text_.find_first_of("\"\\", pos_);
    if (stop == none) {
      fail_at(text_.size(), "expected `\"` to close the string opened at " + position(start) +
                                ", found end of input");
    }
    out.append(text_.substr(pos_, stop - pos_));
    pos_ = stop;
    if (text_[pos_] == '"') {
      ++pos_;
      return out;
    }
    read_escape(out);
  }
}

std::string Reader::raw_string() {
  const std::size_t start = pos_;
  const std::size_t hashes = raw_string_hashes(text_, pos_);
  const std::string closing = "\"" + std::string(hashes, '#');
  pos_ += 2 + hashes;
  const std::size_t end = text_.find(closing, pos_);
  if (end == none) {
    fail_at(text_.size(), "expected `" + closing + "` to close the raw string opened at " +
                              position(start) + ", found end of input");
  }
  std::string out(text_.substr(pos_, end - pos_));
  pos_ = end + closing.size();
  return out;
}

// The escapes of the notation's strings and characters. \x is limited to
// ASCII so that a decoded string is always valid UTF-8.
void Reader::read_escape(std::string& out) {
  const std::size_t start = pos_++;
  constexpr std::string_view expected =
      "an escape (\\\" \\' \\\\ \\n \\r \\t \\0 \\x00 to \\x7f or \\u{...})";
  if (pos_ >= text_.size()) fail_expected(expected);
  const char c = text_[pos_++];
  switch (c) {
    case '"':
    case '\'':
    case '\\':
      out += c;
      return;
    case 'n':
      out += '\n';
      return;
    case 'r':
      out += '\r';
      return;
    case 't':
      out += '\t';
      return;
    case '0':
      out += '\0';
      return;
    case 'x': {
      const int high = pos_ < text_.size() ? hex_value(text_[pos_]) : -1;
      const int low = pos_ + 1 < text_.size() ? hex_value(text_[pos_ + 1]) : -1;
      if (high < 0 || low < 0 || high > 7) fail_expected_at(start, expected);
      pos_ += 2;
      out += static_cast<char>(high * 16 + low);
      return;
    }
    case 'u': {
      if (!eat('{')) fail_expected("`{` after `\\u`");
      char32_t value = 0;
      std::size_t digits = 0;
      while (pos_ < text_.size() && hex_value(text_[pos_]) >= 0) {
        if (++digits > 6) fail_expected("at most 6 hexadecimal digits in `\\u{...}`");
        value = value * 16 + static_cast<char32_t>(hex_value(text_[pos_++]));
      }
      if (digits == 0) fail_expected("a hexadecimal digit in `\\u{...}`");
      if (!eat('}')) fail_expected("`}` to close `\\u{...}`");
      if (value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff)) {
        fail_expected_at(start, "a Unicode scalar value in `\\u{...}`");
      }
      append_utf8(out, value);
      return;
    }
    default:
      fail_expected_at(start, expected);
  }
}

void Reader::skip_value(std::uint32_t depth) {
  if (pos_ >= text_.size()) fail_expected("a value");
  const char c = text_[pos_];
  if (c == '[') return skip_list(depth);
  if (c == '{') return skip_map(depth);
  if (c == '(') return skip_parenthesized(depth);
  if (c == '\'') return skip_char();
  if (at_string()) {
    string();
    return;
  }
  if (at_identifier()) {
    identifier();
    // A name directly followed by parentheses is a record or a variant with
    // data (`Some(1)`); otherwise it stands alone (`None`, `true`, `Red`).
    const std::size_t after = pos_;
    skip_blanks();
    if (pos_ < text_.size() && text_[pos_] == '(') return skip_parenthesized(depth);
    pos_ = after;
    return;
  }
  if (is_digit(c) || c == '+' || c == '-' || c == '.') return skip_number();
  fail_expected("a value");
}

void Reader::skip_number() {
  const std::size_t start = pos_;
  if (text_[pos_] == '+' || text_[pos_] == '-') {
    ++pos_;
    if (at_identifier()) {
      const std::string_view name = identifier();
      if (name != "inf" && name != "NaN") fail_expected_at(start + 1, "a number");
      return;
    }
  }
  const auto digits = [this](auto is_radix_digit, std::string_view what) {
    bool any = false;
    while (pos_ < text_.size() && (text_[pos_] == '_' || is_radix_digit(text_[pos_]))) {
      any = any || text_[pos_] != '_';
      ++pos_;
    }
    if (!any) fail_expected(what);
  };
  const std::string_view rest = text_.substr(pos_);
  if (rest.starts_with("0x")) {
    pos_ += 2;
    digits([](char c) { return hex_value(c) >= 0; }, "a hexadecimal digit");
    return;
  }
  if (rest.starts_with("0b")) {
    pos_ += 2;
    digits([](char c) { return c == '0' || c == '1'; }, "a binary digit");
    return;
  }
  if (rest.starts_with("0o")) {
    pos_ += 2;
    digits([](char c) { return c >= '0' && c <= '7'; }, "an octal digit");
    return;
  }
  const bool integer_part = pos_ < text_.size() && is_digit(text_[pos_]);
  if (integer_part) digits(is_digit, "a digit");
  if (eat('.')) {
    if (!integer_part || (pos_ < text_.size() && is_digit(text_[pos_]))) digits(is_digit, "a digit");
  } else if (!integer_part) {
    fail_expected("a digit");
  }
  if (eat('e') || eat('E')) {
    if (!eat('+')) eat('-');
    digits(is_digit, "a digit in the exponent");
  }
}

void Reader::skip_char() {
  const std::size_t start = pos_++;
  if (pos_ >= text_.size() || text_[pos_] == '\'') fail_expected("a character");
  if (text_[pos_] == '\\') {
    std::string scratch;
    read_escape(scratch);
  } else {
    pos_ += scalar_length(text_[pos_]);
  }
  if (!eat('\'')) {
    fail_expected("`'` to close the character opened at " + position(start));
  }
}

void Reader::open_bracket(std::uint32_t depth) const {
  if (depth >= max_depth) {
    fail_expected_at(pos_, "at most " + std::to_string(max_depth) + " levels of nesting");
  }
}

void Reader::skip_list(std::uint32_t depth) {
  open_bracket(depth);
  ++pos_;
  for (;;) {
    skip_blanks();
    if (eat(']')) return;
    skip_value(depth + 1);
    skip_blanks();
    if (eat(']')) return;
    expect(',', "`,` or `]`");
  }
}

void Reader::skip_map(std::uint32_t depth) {
  open_bracket(depth);
  ++pos_;
  for (;;) {
    skip_blanks();
    if (eat('}')) return;
    skip_value(depth + 1);
    skip_blanks();
    expect(':', "`:`");
    skip_blanks();
    skip_value(depth + 1);
    skip_blanks();
    if (eat('}')) return;
    expect(',', "`,` or `}`");
  }
}

// Tuples, unit and record bodies share the parentheses; the first element
// decides whether all elements are named fields or positional values.
void Reader::skip_parenthesized(std::uint32_t depth) {
  open_bracket(depth);
  ++pos_;
  skip_blanks();
  bool named = false;
  if (at_identifier()) {
    const std::size_t first = pos_;
    identifier();
    skip_blanks();
    named = pos_ < text_.size() && text_[pos_] == ':';
    pos_ = first;
  }
  for (;;) {
    skip_blanks();
    if (eat(')')) return;
    if (named) {
      if (!at_identifier()) fail_expected("a field name or `)`");
      identifier();
      skip_blanks();
      expect(':', "`:`");
      skip_blanks();
    }
    skip_value(depth + 1);
    skip_blanks();
    if (eat(')')) return;
    expect(',', "`,` or `)`");
  }
}

void Reader::fail_expected(std::string_view expected) const { fail_expected_at(pos_, expected); }

void Reader::fail_expected_at(std::size_t offset, std::string_view expected) const {
  fail_at(offset, "expected " + std::string(expected) + ", found " + describe(offset));
}

void Reader::fail_at(std::size_t offset, std::string message) const {
  throw Failure(error_at(offset, std::move(message)));
}

std::string Reader::describe(std::size_t offset) const {
  if (offset >= text_.size()) return "end of input";
  const char c = text_[offset];
  if (c == '\n' || c == '\r') return "a line break";
  if (raw_string_hashes(text_, offset) != none) return "a raw string";
  if (const std::size_t length = identifier_length(text_, offset); length > 0) {
    constexpr std::size_t shown = 32;
    const std::string_view name = text_.substr(offset, length);
    if (name.size() > shown) return "`" + std::string(name.substr(0, shown)) + "...`";
    return "`" + std::string(name) + "`";
  }
  const auto byte = static_cast<unsigned char>(c);
  if (byte < 0x20 || byte == 0x7f) {
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", byte);
    return std::string("character ") + code;
  }
  return "`" + std::string(text_.substr(offset, scalar_length(c))) + "`";
}

std::string Reader::position(std::size_t offset) const {
  const Diagnostic e = error_at(offset, {});
  return std::to_string(e.line) + ":" + std::to_string(e.column);
}

// Positions are worked out only when an error is reported, so reading keeps
// just a byte offset.
Diagnostic Reader::error_at(std::size_t offset, std::string message) const {
  Diagnostic e{std::move(message), 1, 1};
  for (std::size_t i = 0; i < offset && i < text_.size(); ++i) {
    const auto c = static_cast<unsigned char>(text_[i]);
    if (c == '\n') {
      ++e.line;
      e.column = 1;
    } else if ((c & 0xc0) != 0x80) {
      ++e.column;
    }
  }
  return e;
}

}  // namespace notation
