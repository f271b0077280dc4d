/*
 * Sorts a verb's words into positional ones, options and flags, and turns them into checked
 * values. A verb calls read_options first, then read_numbers on the positional words and number or
 * get for single options. Problems come back as a Diagnostic, and nothing is printed here.
 * VerbOptions holds views, not copies, so the argument text must outlive it.
 */
#include "options.h"

#include <algorithm>
#include <system_error>

#include "args.h"
#include "engine/assets_folder.h"

namespace {

bool among(std::string_view name, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Spells out counts below five and uses digits from there: 4 gives "four", 5 gives "5".
std::string count_in_words(std::size_t count) {
  constexpr std::string_view words[] = {"no", "one", "two", "three", "four"};
  return count < std::size(words) ? std::string(words[count]) : std::to_string(count);
}

}  // namespace

Outcome<std::optional<std::uint32_t>> VerbOptions::number(std::string_view name, std::uint32_t low,
                                                          std::uint32_t high) const {
  const auto text = get(name);
  // An option that is absent is no error: the caller gets an empty optional and keeps its default.
  if (!text) return std::optional<std::uint32_t>();
  const auto value = parse_u32(*text);
  if (!value || *value < low || *value > high) {
    return Diagnostic{std::string(name) + " must be " + std::to_string(low) + " to " + std::to_string(high) +
                      ", not \"" + std::string(*text) + "\""};
  }
  return value;
}

Outcome<VerbOptions> read_options(VerbArgs args, std::initializer_list<std::string_view> valued,
                                  std::initializer_list<std::string_view> flags) {
  VerbOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view a = args[i];
    // Only a leading "--" marks an option, wherever it stands. A word such as -5 counts as
    // positional and is refused later, when it is read as a number.
    if (!a.starts_with("--")) {
      options.positional.push_back(a);
      continue;
    }
    const bool takes_value = among(a, valued);
    if (!takes_value && !among(a, flags)) return Diagnostic{"unknown option " + std::string(a)};
    if (options.values.contains(a) || options.flags.contains(a)) return Diagnostic{std::string(a) + " is given twice"};
    if (!takes_value) {
      options.flags.insert(a);
      continue;
    }
    if (i + 1 == args.size()) return Diagnostic{std::string(a) + " needs a value"};
    // The next word is taken as the value whatever it looks like, so --out --assets stores
    // "--assets" under --out. The increment keeps the loop from reading that word again.
    options.values.emplace(a, args[++i]);
  }
  return options;
}

Outcome<std::vector<std::uint32_t>> read_numbers(std::span<const std::string_view> words,
                                                 std::initializer_list<std::string_view> names) {
  if (words.size() != names.size()) {
    std::string expected;
    for (const std::string_view name : names) expected += " " + std::string(name);
    return Diagnostic{"expected the " + count_in_words(names.size()) + " numbers" + expected + ", got " +
                      std::to_string(words.size()) + " words"};
  }
  std::vector<std::uint32_t> numbers;
  for (const std::string_view name : names) {
    // One number is added per pass, so numbers.size() is also the index of the word that belongs
    // to this name. The length check above keeps it in range.
    const std::string_view word = words[numbers.size()];
    const auto value = parse_u32(word);
    if (!value) {
      return Diagnostic{std::string(name) + " must be a whole number 0 .. 4294967295, not \"" + std::string(word) +
                        "\""};
    }
    numbers.push_back(*value);
  }
  return numbers;
}

Outcome<std::filesystem::path> assets_folder(std::optional<std::string_view> given) {
  if (given) {
    const std::filesystem::path folder(*given);
    std::error_code ec;
    // With an error code passed in, a path that cannot be examined yields false instead of
    // throwing, and gets the same message as a missing folder.
    if (!std::filesystem::is_directory(folder, ec)) return Diagnostic{"no assets folder at " + folder.string()};
    return folder;
  }
  auto found = engine::program_assets_folder(engine::current_executable(nullptr), engine::user_assets_folder());
  if (auto* error = std::get_if<Diagnostic>(&found)) error->message += "; name one with --assets DIR";
  return found;
}
