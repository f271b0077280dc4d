/*
 * Feeds tables of command-line words to read_options, VerbOptions::number and read_numbers and
 * compares what comes back. These functions return a variant of a value or a Diagnostic, and
 * message_of turns either into a string, so one comparison checks success and the exact wording of
 * a failure. The value under test is read only in rows that expect success, because std::get
 * throws on the other alternative.
 */
#include "options.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace {

std::string message_of(const auto& outcome) {
  const auto* error = std::get_if<Diagnostic>(&outcome);
  return error ? error->message : "";
}

TEST(MapOptions, WordsSplitIntoPositionalOnesValuesAndFlags) {
  const struct {
    std::vector<std::string_view> words;
    std::vector<std::string_view> positional;
    std::map<std::string_view, std::string_view> values;
    std::set<std::string_view> flags;
    std::string error;
  } cases[] = {
      {{"1", "--out", "a.png", "2", "--quiet"}, {"1", "2"}, {{"--out", "a.png"}}, {"--quiet"}, ""},
      {{}, {}, {}, {}, ""},
      // Words of one dash are numbers or names, not options.
      {{"-1", "-", "--quiet"}, {"-1", "-"}, {}, {"--quiet"}, ""},
      // An option takes the next word whatever it looks like.
      {{"--out", "--quiet"}, {}, {{"--out", "--quiet"}}, {}, ""},
      {{"--out", ""}, {}, {{"--out", ""}}, {}, ""},
      {{"--out"}, {}, {}, {}, "--out needs a value"},
      {{"--out", "a", "--out", "b"}, {}, {}, {}, "--out is given twice"},
      {{"--quiet", "1", "--quiet"}, {}, {}, {}, "--quiet is given twice"},
      {{"1", "--zoom", "2"}, {}, {}, {}, "unknown option --zoom"},
      {{"--quiet=yes"}, {}, {}, {}, "unknown option --quiet=yes"},
  };
  for (const auto& c : cases) {
    const auto read = read_options(c.words, {"--out", "--assets"}, {"--quiet"});
    EXPECT_EQ(message_of(read), c.error);
    if (!c.error.empty()) continue;
    const VerbOptions& o = std::get<VerbOptions>(read);
    EXPECT_EQ(o.positional, c.positional);
    EXPECT_EQ(o.values, c.values);
    EXPECT_EQ(o.flags, c.flags);
    EXPECT_EQ(o.has("--quiet"), c.flags.contains("--quiet"));
    // --assets is an accepted option that no row gives, so it must read as absent.
    EXPECT_EQ(o.get("--assets"), std::nullopt);
  }
}

TEST(MapOptions, NumbersAreStrictAndWithinTheirRange) {
  // The rows sit on both sides of each limit: 1 and 1024 pass, 0 and 1025 do not. 4294967296 is
  // 2^32, one more than the result type can hold, and 0012 is decimal 12, not octal 10.
  const struct {
    std::string_view value;
    std::optional<std::uint32_t> number;
    std::string error;
  } cases[] = {
      {"1", 1u, ""},
      {"1024", 1024u, ""},
      {"0012", 12u, ""},
      {"0", std::nullopt, "--threads must be 1 to 1024, not \"0\""},
      {"1025", std::nullopt, "--threads must be 1 to 1024, not \"1025\""},
      {"4294967296", std::nullopt, "--threads must be 1 to 1024, not \"4294967296\""},
      {"+2", std::nullopt, "--threads must be 1 to 1024, not \"+2\""},
      {" 2", std::nullopt, "--threads must be 1 to 1024, not \" 2\""},
      {"2k", std::nullopt, "--threads must be 1 to 1024, not \"2k\""},
      {"", std::nullopt, "--threads must be 1 to 1024, not \"\""},
  };
  for (const auto& c : cases) {
    const std::vector<std::string_view> words{"--threads", c.value};
    // Every value is taken here as it stands, even the empty one; the strictness under test lies
    // in number(), which names the option and repeats the rejected word in its message.
    const VerbOptions o = std::get<VerbOptions>(read_options(words, {"--threads", "--port"}));
    const auto number = o.number("--threads", 1, 1024);
    EXPECT_EQ(message_of(number), c.error) << c.value;
    if (c.error.empty()) {
      EXPECT_EQ(std::get<std::optional<std::uint32_t>>(number), c.number) << c.value;
    }
    // An option not given is no number and no error.
    const auto absent = o.number("--port", 0, 65535);
    // std::get below would throw if this were a Diagnostic, so the test stops here instead.
    ASSERT_TRUE(std::holds_alternative<std::optional<std::uint32_t>>(absent));
    EXPECT_EQ(std::get<std::optional<std::uint32_t>>(absent), std::nullopt);
  }
}

TEST(MapOptions, PositionalNumbersAreCountedAndStrict) {
  const struct {
    std::vector<std::string_view> words;
    std::vector<std::uint32_t> numbers;
    std::string error;
  } cases[] = {
      {{"0", "4294967295", "1", "2"}, {0, 4294967295u, 1, 2}, ""},
      {{"1", "2", "3"}, {}, "expected the four numbers OX OY W H, got 3 words"},
      {{"1", "2", "3", "4", "5"}, {}, "expected the four numbers OX OY W H, got 5 words"},
      {{"1", "2", "1x", "4"}, {}, "W must be a whole number 0 .. 4294967295, not \"1x\""},
      {{"1", "2", "3", "4294967296"}, {}, "H must be a whole number 0 .. 4294967295, not \"4294967296\""},
  };
  for (const auto& c : cases) {
    // The list of names sets how many words are expected and labels each one by position: in 1 2
    // 1x 4 the third word is bad, so the message speaks of W.
    const auto read = read_numbers(c.words, {"OX", "OY", "W", "H"});
    EXPECT_EQ(message_of(read), c.error);
    if (c.error.empty()) {
      EXPECT_EQ(std::get<std::vector<std::uint32_t>>(read), c.numbers);
    }
  }
}

}  // namespace
