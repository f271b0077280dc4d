/*
 * Reads a text notation of records, lists, maps, strings, numbers and nested comments through a
 * Reader, which holds a view of the text and a byte offset into it. The constructor validates the
 * whole text as UTF-8 once, and later steps rely on that when they take a character's length from
 * its lead byte. Callers move past blanks, test what comes next with the at_ methods and then
 * consume it; skip_value walks over a whole value, recursing into brackets with a depth count. An
 * error leaves by exception, and its line and column are worked out from the offset at that
 * moment.
 */
#include "builds/notation.h"

#include <algorithm>
#include <cstdio>

namespace notation {
namespace {

// Serves both as the result of a failed find and as the mark for "no raw string here", since 0
// hashes is a valid count.
constexpr std::size_t none = std::string_view::npos;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ident_start(char c) { return is_letter(c) || c == '_'; }
bool is_ident_continue(char c) { return is_ident_start(c) || is_digit(c); }
bool is_ascii(char c) { return static_cast<unsigned char>(c) < 0x80; }

// Gives -1 for anything but a hexadecimal digit, so callers use the sign as the test.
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
    // Leads 0xc0 and 0xc1 are left out because they could only encode values below 0x80, which fit
    // in one byte.
    if (c >= 0xc2 && c <= 0xdf) {
      length = 2;
    } else if (c >= 0xe0 && c <= 0xef) {
      length = 3;
      // After 0xe0 a second byte below 0xa0 would give an overlong form, and after 0xed one above
      // 0x9f would give a surrogate.
      if (c == 0xe0) low = 0xa0;
      if (c == 0xed) high = 0x9f;
    } else if (c >= 0xf0 && c <= 0xf4) {
      length = 4;
      // After 0xf0 a second byte below 0x90 would give a value under 0x10000, and after 0xf4 one
      // above 0x8f would pass U+10FFFF.
      if (c == 0xf0) low = 0x90;
      if (c == 0xf4) high = 0x8f;
    } else {
      return i;
    }
    // A sequence cut off by the end of the text is reported at its lead byte.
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

// Expects a Unicode scalar value and does not check it; read_escape refuses surrogates and values
// past U+10FFFF beforehand. U+00E9, for example, becomes 0xc0 | 3 and 0x80 | 0x29, the bytes c3
// a9.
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

// Only called on valid UTF-8 at a character boundary.
char32_t scalar_at(std::string_view text, std::size_t offset) {
  const std::size_t length = scalar_length(text[offset]);
  const auto lead = static_cast<unsigned char>(text[offset]);
  // The shift leaves just the payload bits of the lead byte: 0x1f for two bytes, 0x0f for three
  // and 0x07 for four.
  char32_t value = length == 1 ? lead : lead & (0x7f >> length);
  for (std::size_t k = 1; k < length; ++k) value = value << 6 | (static_cast<unsigned char>(text[offset + k]) & 0x3f);
  return value;
}

// The byte length of the blank at offset, or 0.
std::size_t blank_length(std::string_view text, std::size_t offset) {
  // The offset must lie inside the text, as skip_blanks makes sure before it calls.
  switch (text[offset]) {
    case ' ':
    case '\t':
    case '\n':
    case '\r':
    case '\v':
    case '\f': return 1;
    // The wide blanks below begin with one of these two bytes, so other characters never reach the
    // comparisons.
    case '\xc2':
    case '\xe2': break;
    default: return 0;
  }
  // U+0085 next line; U+200E and U+200F direction marks; U+2028 and U+2029
  // line and paragraph separators.
  for (const std::string_view wide : {"\xc2\x85", "\xe2\x80\x8e", "\xe2\x80\x8f", "\xe2\x80\xa8", "\xe2\x80\xa9"}) {
    if (text.substr(offset).starts_with(wide)) return wide.size();
  }
  return 0;
}

struct Range {
  char32_t first;
  char32_t last;
};

// Ranges past ASCII, sorted, that hold no XID_Continue character; any other
// scalar may stand in a name. Checked against the Unicode 14.0 database: no
// XID_Continue character falls in a range.
constexpr Range not_identifier[] = {
    {0x80, 0xa9},       {0xab, 0xb4},        {0xb6, 0xb6},     {0xb8, 0xb9},     {0xbb, 0xbf},     {0xd7, 0xd7},
    {0xf7, 0xf7},       {0x2000, 0x203e},    {0x2041, 0x2053}, {0x2055, 0x206f}, {0x20a0, 0x20cf}, {0x2190, 0x2bff},
    {0x2e00, 0x2e7f},   {0x2ff0, 0x2fff},    {0x3000, 0x3004}, {0x3008, 0x3020}, {0xd800, 0xf8ff}, {0xfd3e, 0xfd3f},
    {0xfdd0, 0xfdef},   {0xfe10, 0xfe1f},    {0xfe30, 0xfe32}, {0xfe35, 0xfe4c}, {0xfe50, 0xfe6f}, {0xff00, 0xff0f},
    {0xff1a, 0xff20},   {0xff3b, 0xff3e},    {0xff40, 0xff40}, {0xff5b, 0xff65}, {0xfff0, 0xffff}, {0x1f000, 0x1fbef},
    {0xe0000, 0xe00ff}, {0xf0000, 0x10ffff},
};

bool is_non_ascii_ident_continue(char32_t c) {
  // Finds the first range that starts past c, so only the range just before it can hold c. For
  // 0xaa that earlier range ends at 0xa9, which makes 0xaa a name character. This search needs the
  // table to stay sorted and free of overlaps.
  const auto* after = std::upper_bound(std::begin(not_identifier), std::end(not_identifier), c,
                                       [](char32_t value, const Range& r) { return value < r.first; });
  return after == std::begin(not_identifier) || (after - 1)->last < c;
}

// The byte length of the identifier character at offset, or 0 when none stands
// there; first asks for one that may start a name.
std::size_t ident_char_length(std::string_view text, std::size_t offset, bool first) {
  if (offset >= text.size()) return 0;
  const char c = text[offset];
  if (is_ascii(c)) return (first ? is_ident_start(c) : is_ident_continue(c)) ? 1 : 0;
  const char32_t scalar = scalar_at(text, offset);
  // Combining marks may continue a name but not start one.
  const bool combining_mark = scalar >= 0x300 && scalar <= 0x36f;
  if (!is_non_ascii_ident_continue(scalar) || (first && combining_mark)) return 0;
  return scalar_length(c);
}

// The length of the name starting at offset, without a raw identifier's "r#".
std::size_t plain_identifier_length(std::string_view text, std::size_t offset) {
  std::size_t i = offset;
  // The first character is held to the stricter rule for starting a name, the rest to the looser
  // one. The result is 0 when no name starts here.
  for (std::size_t n = ident_char_length(text, i, true); n > 0; n = ident_char_length(text, i, false)) i += n;
  return i - offset;
}

// The number of "#" of a raw string starting at offset, or none when no raw
// string starts there.
std::size_t raw_string_hashes(std::string_view text, std::size_t offset) {
  if (offset >= text.size() || text[offset] != 'r') return none;
  std::size_t i = offset + 1;
  while (i < text.size() && text[i] == '#') ++i;
  // Without a quote after the hashes this is no raw string, which leaves "r#name" free to be a raw
  // identifier.
  if (i == text.size() || text[i] != '"') return none;
  return i - offset - 1;
}

bool string_starts(std::string_view text, std::size_t offset) {
  return offset < text.size() && (text[offset] == '"' || raw_string_hashes(text, offset) != none);
}

bool byte_string_starts(std::string_view text, std::size_t offset) {
  return offset < text.size() && text[offset] == 'b' && string_starts(text, offset + 1);
}

bool byte_starts(std::string_view text, std::size_t offset) { return text.substr(offset).starts_with("b'"); }

// The length of the identifier starting at offset, "r#" of a raw identifier
// included, or 0.
std::size_t identifier_length(std::string_view text, std::size_t offset) {
  // Raw identifiers follow a looser rule: dots, plus and minus signs are allowed, and a digit may
  // come first because the start rule is not applied. A bare "r#" counts as no identifier.
  if (!text.substr(offset).starts_with("r#")) return plain_identifier_length(text, offset);
  std::size_t i = offset + 2;
  for (;;) {
    if (i < text.size() && (text[i] == '.' || text[i] == '+' || text[i] == '-')) {
      ++i;
    } else if (const std::size_t n = ident_char_length(text, i, false); n > 0) {
      i += n;
    } else {
      break;
    }
  }
  return i == offset + 2 ? 0 : i - offset;
}

bool is_integer_suffix(std::string_view s) {
  for (const std::string_view suffix : {"i8", "i16", "i32", "i64", "i128", "u8", "u16", "u32", "u64", "u128"}) {
    if (s == suffix) return true;
  }
  return false;
}

bool is_float_suffix(std::string_view s) { return s == "f32" || s == "f64"; }

bool is_extension(std::string_view name) {
  return name == "implicit_some" || name == "unwrap_newtypes" || name == "unwrap_variant_newtypes" ||
         name == "explicit_struct_names";
}

}  // namespace

Reader::Reader(std::string_view text) : text_(text) {
  constexpr std::string_view byte_order_mark = "\xef\xbb\xbf";
  // Removed before anything is counted, so offsets and columns start after the mark.
  if (text_.starts_with(byte_order_mark)) text_.remove_prefix(byte_order_mark.size());
  const std::size_t bad = invalid_utf8_at(text_);
  if (bad != none) {
    char byte[8];
    std::snprintf(byte, sizeof byte, "0x%02x", static_cast<unsigned char>(text_[bad]));
    // Goes straight to fail_at, because describing the character found there would need valid
    // UTF-8.
    fail_at(bad, std::string("expected UTF-8 text, found byte ") + byte);
  }
}

void Reader::skip_blanks() {
  while (pos_ < text_.size()) {
    if (const std::size_t blank = blank_length(text_, pos_); blank > 0) {
      pos_ += blank;
    } else if (text_.substr(pos_).starts_with("//")) {
      const std::size_t end = text_.find('\n', pos_);
      // A line comment ends after its line break, or at the end of the input when there is none.
      pos_ = end == none ? text_.size() : end + 1;
    } else if (text_.substr(pos_).starts_with("/*")) {
      const std::size_t start = pos_;
      std::size_t open = 0;
      do {
        if (pos_ >= text_.size()) {
          fail_at(pos_, "expected `*/` to close the comment opened at " + position(start) + ", found end of input");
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

// Consumes c only if it comes next; at the end of the input it returns false and moves nothing.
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

void Reader::skip_attributes() {
  constexpr std::string_view extension =
      "an extension (`implicit_some`, `unwrap_newtypes`, `unwrap_variant_newtypes` or `explicit_struct_names`)";
  // Several attributes may follow one another, each of the form "#![...]", with blanks allowed
  // between the parts.
  while (eat('#')) {
    skip_blanks();
    expect('!', "`!`");
    skip_blanks();
    expect('[', "`[`");
    skip_blanks();
    // Kept because reading the name moves the offset, while an unknown name must be reported where
    // it starts.
    const std::size_t name_at = pos_;
    // When no identifier stands here the name stays empty and falls through to the error branch.
    const std::string_view name = at_identifier() ? identifier() : std::string_view();
    skip_blanks();
    if (name == "enable") {
      expect('(', "`(`");
      skip_blanks();
      for (;;) {
        if (!at_identifier() || !is_extension(text_.substr(pos_, identifier_length(text_, pos_)))) {
          fail_expected(extension);
        }
        identifier();
        skip_blanks();
        if (eat(')')) break;
        expect(',', "`,` or `)`");
        skip_blanks();
        // A comma may come before the closing parenthesis, but the list needs at least one
        // extension.
        if (eat(')')) break;
      }
    } else if (name == "type" || name == "schema") {
      expect('=', "`=`");
      skip_blanks();
      // Needed before string(), which reads the next character without checking that there is one.
      if (!at_string()) fail_expected("a string");
      string();
    } else {
      fail_expected_at(name_at, "`enable`, `type` or `schema`");
    }
    skip_blanks();
    expect(']', "`]`");
    skip_blanks();
  }
}

// Raw strings, byte strings and bytes begin with a letter that could also start a name, so they
// are ruled out first.
bool Reader::at_identifier() const {
  return !string_starts(text_, pos_) && !byte_string_starts(text_, pos_) && !byte_starts(text_, pos_) &&
         identifier_length(text_, pos_) > 0;
}

std::string_view Reader::identifier() {
  // The length includes the "r#" of a raw identifier, so the offset moves past all of it while the
  // returned name leaves it out. The name is a view into the text, not a copy.
  std::string_view name = text_.substr(pos_, identifier_length(text_, pos_));
  pos_ += name.size();
  if (name.starts_with("r#")) name.remove_prefix(2);
  return name;
}

bool Reader::at_string() const { return string_starts(text_, pos_); }

std::string Reader::string() {
  // Callers check at_string first, so a leading "r" can only open a raw string here. Its body is
  // taken as it stands, with no escapes read.
  if (text_[pos_] == 'r') return std::string(raw(1, "raw string"));
  std::string out;
  quoted(pos_, Escapes::text, "string", &out);
  return out;
}

// Starts with the offset on the opening quote; opened_at is passed separately because a byte
// string opens one character earlier, at its "b". With a null out the content is discarded, yet
// its escapes are still checked.
void Reader::quoted(std::size_t opened_at, Escapes escapes, std::string_view what, std::string* out) {
  ++pos_;
  for (;;) {
    // Jumps to the next quote or backslash and copies all that lies between in one piece, line
    // breaks included.
    const std::size_t stop = text_.find_first_of("\"\\", pos_);
    if (stop == none) {
      fail_at(text_.size(), "expected `\"` to close the " + std::string(what) + " opened at " + position(opened_at) +
                                ", found end of input");
    }
    if (out != nullptr) out->append(text_.substr(pos_, stop - pos_));
    pos_ = stop;
    if (text_[pos_] == '"') {
      ++pos_;
      return;
    }
    const char32_t value = read_escape(escapes);
    if (out != nullptr) append_utf8(*out, value);
  }
}

// The prefix is the number of letters before the hashes: 1 for "r", 2 for "br". The caller must
// already have found the hashes and the quote, since they are read here without a bounds check.
std::string_view Reader::raw(std::size_t prefix, std::string_view what) {
  const std::size_t start = pos_;
  std::size_t hashes = 0;
  while (text_[pos_ + prefix + hashes] == '#') ++hashes;
  // The string ends only at a quote followed by as many hashes as opened it, so with two hashes
  // the body may hold a quote followed by one.
  const std::string closing = "\"" + std::string(hashes, '#');
  pos_ += prefix + hashes + 1;
  const std::size_t end = text_.find(closing, pos_);
  if (end == none) {
    fail_at(text_.size(), "expected `" + closing + "` to close the " + std::string(what) + " opened at " +
                              position(start) + ", found end of input");
  }
  const std::string_view body = text_.substr(pos_, end - pos_);
  pos_ = end + closing.size();
  return body;
}

char32_t Reader::read_escape(Escapes escapes) {
  // Keeps the offset of the backslash, so that a bad escape is reported where it begins.
  const std::size_t start = pos_++;
  const std::string_view expected =
      escapes == Escapes::text          ? "an escape (\\\" \\' \\\\ \\n \\r \\t \\0 \\x00 to \\x7f or \\u{...})"
      : escapes == Escapes::byte_string ? "an escape (\\\" \\' \\\\ \\n \\r \\t \\0 \\x00 to \\xff or \\u{...})"
                                        : "an escape (\\\" \\' \\\\ \\n \\r \\t \\0 or \\x00 to \\xff)";
  if (pos_ >= text_.size()) fail_expected(expected);
  const char c = text_[pos_++];
  switch (c) {
    case '"':
    case '\'':
    case '\\': return static_cast<char32_t>(c);
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    case '0': return '\0';
    case 'x': {
      const int high = pos_ < text_.size() ? hex_value(text_[pos_]) : -1;
      const int low = pos_ + 1 < text_.size() ? hex_value(text_[pos_ + 1]) : -1;
      // In text the first digit stops at 7, which limits the escape to ASCII; byte strings and
      // bytes go up to 0xff. A digit missing at the end of the input counts as -1 and fails here
      // too.
      if (high < 0 || low < 0 || (escapes == Escapes::text && high > 7)) fail_expected_at(start, expected);
      pos_ += 2;
      return static_cast<char32_t>(high * 16 + low);
    }
    case 'u': {
      // A byte holds a single value up to 0xff, so Unicode escapes are refused there.
      if (escapes == Escapes::byte) fail_expected_at(start, expected);
      if (!eat('{')) fail_expected("`{` after `\\u`");
      char32_t value = 0;
      std::size_t digits = 0;
      while (pos_ < text_.size() && hex_value(text_[pos_]) >= 0) {
        // Checked before the digit is added, so the value never exceeds 0xffffff and cannot
        // overflow.
        if (++digits > 6) fail_expected("at most 6 hexadecimal digits in `\\u{...}`");
        value = value * 16 + static_cast<char32_t>(hex_value(text_[pos_++]));
      }
      if (digits == 0) fail_expected("a hexadecimal digit in `\\u{...}`");
      if (!eat('}')) fail_expected("`}` to close `\\u{...}`");
      // Surrogates and values past U+10FFFF have no UTF-8 form, so stopping them here keeps the
      // text built by append_utf8 valid.
      if (value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff)) {
        fail_expected_at(start, "a Unicode scalar value in `\\u{...}`");
      }
      return value;
    }
    default: fail_expected_at(start, expected);
  }
}

// Picks the form from the next characters and consumes exactly one value. Blanks before it must
// already be skipped, and depth is the number of brackets around it as counted by the caller.
void Reader::skip_value(std::uint32_t depth) {
  if (pos_ >= text_.size()) fail_expected("a value");
  const char c = text_[pos_];
  if (c == '[') return skip_list(depth);
  if (c == '{') return skip_map(depth);
  if (c == '(') return skip_parenthesized(depth);
  if (c == '\'') return skip_char();
  // Bytes and byte strings are tested ahead of names because their "b" would otherwise look like
  // the start of one.
  if (byte_starts(text_, pos_)) return skip_byte();
  if (byte_string_starts(text_, pos_)) return skip_byte_string();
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
    // No parenthesis followed, so the offset returns to just after the name and the blanks are
    // left for the caller.
    pos_ = after;
    return;
  }
  if (is_digit(c) || c == '+' || c == '-' || c == '.') return skip_number();
  fail_expected("a value");
}

void Reader::skip_number() {
  if (text_[pos_] == '+' || text_[pos_] == '-') {
    ++pos_;
    // After a sign, a word can only be "inf" or "NaN", optionally with a float suffix, as in
    // "-inf" or "+NaNf32". Without a sign these words never get here, since skip_value takes them
    // as names.
    if (const std::size_t length = plain_identifier_length(text_, pos_); length > 0) {
      const std::string_view word = text_.substr(pos_, length);
      const bool special = word.starts_with("inf") || word.starts_with("NaN");
      if (!special || (word.size() > 3 && !is_float_suffix(word.substr(3)))) fail_expected_at(pos_, "a number");
      pos_ += length;
      return;
    }
  }
  // Underscores may stand among the digits, but at least one real digit is required, so "0x_"
  // fails.
  const auto digits = [this](auto is_radix_digit, std::string_view what) {
    bool any = false;
    while (pos_ < text_.size() && (text_[pos_] == '_' || is_radix_digit(text_[pos_]))) {
      any = any || text_[pos_] != '_';
      ++pos_;
    }
    if (!any) fail_expected(what);
  };
  const std::string_view rest = text_.substr(pos_);
  bool decimal = false;
  bool fractional = false;
  if (rest.starts_with("0x")) {
    pos_ += 2;
    digits([](char c) { return hex_value(c) >= 0; }, "a hexadecimal digit");
  } else if (rest.starts_with("0b")) {
    pos_ += 2;
    digits([](char c) { return c == '0' || c == '1'; }, "a binary digit");
  } else if (rest.starts_with("0o")) {
    pos_ += 2;
    digits([](char c) { return c >= '0' && c <= '7'; }, "an octal digit");
  } else {
    decimal = true;
    const bool integer_part = pos_ < text_.size() && is_digit(text_[pos_]);
    if (integer_part) digits(is_digit, "a digit");
    if (eat('.')) {
      fractional = true;
      // Digits are required after the point only when none came before it: "1." and ".5" pass,
      // while a lone "." fails.
      if (!integer_part || (pos_ < text_.size() && is_digit(text_[pos_]))) digits(is_digit, "a digit");
    } else if (!integer_part) {
      fail_expected("a digit");
    }
    // Exponents are looked for only in decimal numbers; in "0x1e5" the "e" has already been taken
    // as a digit.
    if (eat('e') || eat('E')) {
      fractional = true;
      if (!eat('+')) eat('-');
      digits(is_digit, "a digit in the exponent");
    }
  }

  // A word glued to the digits that starts like a suffix is reported as one;
  // any other is left to the caller, which expects a separator there.
  if (pos_ == text_.size() || (text_[pos_] != 'i' && text_[pos_] != 'u' && text_[pos_] != 'f')) return;
  const std::string_view suffix = text_.substr(pos_, plain_identifier_length(text_, pos_));
  // Integer suffixes need a number without point or exponent, and float suffixes need a decimal
  // one. So "1f32" and "0b1u8" pass, but "1.0u8" and "0b1f32" do not.
  if ((!fractional && is_integer_suffix(suffix)) || (decimal && is_float_suffix(suffix))) {
    pos_ += suffix.size();
    return;
  }
  // The message names only the suffixes that this kind of number could take, so the narrower cases
  // come before the general one.
  if (!decimal) fail_expected("an integer suffix (`i8` to `i128` or `u8` to `u128`)");
  if (fractional) fail_expected("a float suffix (`f32` or `f64`)");
  fail_expected("a type suffix (`i8` to `i128`, `u8` to `u128`, `f32` or `f64`)");
}

void Reader::skip_char() {
  const std::size_t start = pos_++;
  // Two quotes with nothing between them are refused; a character literal holds exactly one
  // character.
  if (pos_ >= text_.size() || text_[pos_] == '\'') fail_expected("a character");
  if (text_[pos_] == '\\') {
    read_escape(Escapes::text);
  } else {
    // Moves over the whole character, which can be up to four bytes long.
    pos_ += scalar_length(text_[pos_]);
  }
  if (!eat('\'')) {
    fail_expected("`'` to close the character opened at " + position(start));
  }
}

void Reader::skip_byte() {
  const std::size_t start = pos_;
  pos_ += 2;
  if (pos_ < text_.size() && text_[pos_] == '\\') {
    read_escape(Escapes::byte);
  } else if (pos_ < text_.size() && text_[pos_] != '\'' && is_ascii(text_[pos_])) {
    ++pos_;
  } else {
    fail_expected("a byte (an ASCII character or an escape)");
  }
  if (!eat('\'')) fail_expected("`'` to close the byte opened at " + position(start));
}

void Reader::skip_byte_string() {
  if (text_[pos_ + 1] == 'r') {
    raw(2, "raw byte string");
    return;
  }
  // Leaves the offset on the quote, where quoted expects it, while start stays on the "b" for
  // error messages.
  const std::size_t start = pos_++;
  quoted(start, Escapes::byte_string, "byte string", nullptr);
}

// Called before the bracket is consumed, so the error points at the bracket that goes too deep.
// This limit bounds the recursion of skip_value and keeps deeply nested input from exhausting the
// stack.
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
    // Accepts an empty list and also a comma before the closing bracket, because the loop comes
    // back here after each comma. A comma with no value before it fails in skip_value.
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
    // Keys go through skip_value as well, so any value may serve as a key, and a nested key counts
    // toward the depth limit.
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
    // Looks ahead past the first name for a colon and then goes back, so the loop reads that
    // element from its start. "(a: 1)" is a record, while "(a, 1)" is a tuple whose first value is
    // a bare name.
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
      // Once the first element is named the others must be too, so "(a: 1, 2)" fails at the 2.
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
  // The position is computed while the text is still at hand, so the exception carries a finished
  // Diagnostic.
  throw Failure(error_at(offset, std::move(message)));
}

std::string Reader::describe(std::size_t offset) const {
  if (offset >= text_.size()) return "end of input";
  const char c = text_[offset];
  if (c == '\n' || c == '\r') return "a line break";
  // Strings are recognized before names, or their leading "b" or "r" would be reported as an
  // identifier.
  if (byte_string_starts(text_, offset)) return "a byte string";
  if (raw_string_hashes(text_, offset) != none) return "a raw string";
  if (const std::size_t length = identifier_length(text_, offset); length > 0) {
    const std::string_view name = text_.substr(offset, length);
    // Cut on a character boundary, so that the message stays UTF-8.
    std::size_t shown = 32;
    if (name.size() <= shown) return "`" + std::string(name) + "`";
    while ((static_cast<unsigned char>(name[shown]) & 0xc0) == 0x80) --shown;
    return "`" + std::string(name.substr(0, shown)) + "...`";
  }
  const auto byte = static_cast<unsigned char>(c);
  // Control characters would be invisible or disturb the message, so they are shown by code; a tab
  // appears as U+0009.
  if (byte < 0x20 || byte == 0x7f) {
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", byte);
    return std::string("character ") + code;
  }
  return "`" + std::string(text_.substr(offset, scalar_length(c))) + "`";
}

// Gives "line:column" for messages that also mention where an unclosed comment or string was
// opened.
std::string Reader::position(std::size_t offset) const {
  const Diagnostic e = error_at(offset, {});
  return std::to_string(e.line) + ":" + std::to_string(e.column);
}

// Positions are worked out only when an error is reported, so reading keeps
// just a byte offset.
Diagnostic Reader::error_at(std::size_t offset, std::string message) const {
  Diagnostic e{std::move(message), 1, 1};
  // Scans from the start up to the offset, stopping at the end of the text. Continuation bytes do
  // not move the column: in a line holding a two-byte character and then "b", the "b" is at offset
  // 2 but column 2 + 0, not 3.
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
