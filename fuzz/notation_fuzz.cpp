// Feeds arbitrary bytes to the user build reader and checks what must hold for
// every input: an error points inside the input, a parsed picture is valid
// UTF-8 that survives being written back, and decoding it never breaks.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "base/fail.h"
#include "builds/userbuild.h"

namespace {

// Every check goes through fail, which aborts, so the first broken condition ends the run and the
// fuzzer keeps that input.
void check(bool ok, std::string_view what) {
  if (!ok) fail(what);
}

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xc0) == 0x80; }

// Written independently of the reader's own check.
bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t length = 1;
    std::uint32_t value = c;
    if (c >= 0xf0) {
      length = 4;
      value = c & 0x07;
    } else if (c >= 0xe0) {
      length = 3;
      value = c & 0x0f;
    } else if (c >= 0xc0) {
      length = 2;
      value = c & 0x1f;
    } else if (c >= 0x80) {
      return false;
    }
    // Rejects a sequence cut short by the end of the text, which also keeps the reads of s[i + k]
    // below in range.
    if (s.size() - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if (!is_continuation(s[i + k])) return false;
      value = value << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3f);
    }
    // Indexed by sequence length: the smallest value that needs that many bytes. A smaller one is
    // an overlong form; for example c0 af decodes to 0x2f, which is below 0x80 and so is refused.
    constexpr std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < smallest[length] || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff)) return false;
    i += length;
  }
  return true;
}

void check_error_position(std::string_view input, const Diagnostic& e) {
  // The reader drops a byte order mark before it counts, so its positions are relative to the text
  // after the mark.
  if (input.starts_with("\xef\xbb\xbf")) input.remove_prefix(3);
  check(e.line >= 1 && e.column >= 1, "error position is not 1-based");
  check(e.message.starts_with("expected "), "error message does not say what was expected");
  std::size_t line = 1;
  std::size_t line_start = 0;
  // Stops as soon as the reported line is reached, leaving line_start at that line's first byte.
  // If the input has too few line breaks, line stays below e.line and the check after the loop
  // fails.
  for (std::size_t i = 0; i < input.size() && line < e.line; ++i) {
    if (input[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  check(line == e.line, "error line past the end of the input");
  std::size_t characters = 0;
  for (std::size_t i = line_start; i < input.size() && input[i] != '\n'; ++i) {
    // Columns count characters, not bytes, so a two-byte character adds one.
    characters += is_continuation(input[i]) ? 0 : 1;
  }
  // One past the last character: an error at a line break or at end of input.
  check(e.column <= characters + 1, "error column past the end of its line");
}

// The picture written back as a quoted and as a raw string must read the same.
void check_round_trip(const std::string& tiles) {
  // Only the quote and the backslash have to be escaped here; line breaks may stand unescaped in a
  // quoted string. The zero byte is written as an escape so that this path of the reader is
  // exercised too.
  std::string quoted = "UserBuildData(tiles: \"";
  for (const char c : tiles) {
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (c == '\0') {
      quoted += "\\0";
    } else {
      quoted += c;
    }
  }
  quoted += "\")";
  const Outcome<UserBuildData> again = parse_user_build_data(quoted);
  check(std::holds_alternative<UserBuildData>(again) && std::get<UserBuildData>(again).tiles == tiles,
        "a picture written back as a quoted string reads differently");

  // The closing mark is a quote plus the hashes, so hashes are added until that mark no longer
  // occurs in the picture. A picture holding a quote and one hash therefore gets two.
  std::string hashes = "#";
  while (tiles.find("\"" + hashes) != std::string::npos) hashes += '#';
  // Leaves out the record name, so the nameless form is read as well.
  const std::string raw = "(tiles: r" + hashes + "\"" + tiles + "\"" + hashes + ")";
  const Outcome<UserBuildData> raw_again = parse_user_build_data(raw);
  check(std::holds_alternative<UserBuildData>(raw_again) && std::get<UserBuildData>(raw_again).tiles == tiles,
        "a picture written back as a raw string reads differently");
}

void check_decoding(const UserBuildData& data) {
  // Only blanks and hashes stand for tiles; line breaks and other characters in the picture are
  // passed over.
  std::string reading_order;
  for (const char c : data.tiles) {
    if (c == ' ' || c == '#') reading_order += c;
  }
  const auto mineral = [](char c) { return c == '#' ? minerals::bwall : minerals::empty; };
  const auto count = static_cast<std::uint32_t>(reading_order.size());

  const UserBuildDecode chunk = UserBuild::decode(16, 16, data);
  check(chunk.tile_count == reading_order.size(), "tile count differs from the blanks and hashes");
  // A build must exist for exactly 256 tiles, and for no other count.
  check((chunk.build != nullptr) == (count == 256), "16 x 16 decoded with the wrong tile count");
  if (chunk.build) {
    for (std::uint32_t y = 0; y < 16; ++y) {
      for (std::uint32_t x = 0; x < 16; ++x) {
        // The picture is read from the top down while y grows upward, so rows are flipped: tile
        // (0, 15) is character 0 and tile (0, 0) is character 15 * 16 = 240.
        check(chunk.build->at_rel(x, y) == mineral(reading_order[x + (15 - y) * 16]), "16 x 16 tile misplaced");
      }
    }
  }

  // One row and one column: reading order left to right, and top to bottom.
  const UserBuildDecode row = UserBuild::decode(count, 1, data);
  const UserBuildDecode column = UserBuild::decode(1, count, data);
  // The sizes are taken from the count itself, so both must decode, even for an empty picture with
  // count 0.
  check(row.build != nullptr && column.build != nullptr, "an exact tile count did not decode");
  for (std::uint32_t i = 0; i < count; ++i) {
    check(row.build->at_rel(i, 0) == mineral(reading_order[i]), "row tile misplaced");
    // With 3 tiles, character 0 belongs at y = 2 and character 2 at y = 0.
    check(column.build->at_rel(0, count - 1 - i) == mineral(reading_order[i]), "column tile misplaced");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(bytes), size);
  const Outcome<UserBuildData> result = parse_user_build_data(input);
  if (const auto* error = std::get_if<Diagnostic>(&result)) {
    check_error_position(input, *error);
    // A refused input is a normal result; only the position and wording of the error are checked.
    return 0;
  }
  const UserBuildData& data = std::get<UserBuildData>(result);
  check(valid_utf8(data.tiles), "parsed picture is not valid UTF-8");
  check_round_trip(data.tiles);
  check_decoding(data);
  return 0;
}
