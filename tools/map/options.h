#pragma once
// The words of a verb: positional ones, "--name value" options and "--name"
// flags, in any order; and the assets folder they read: the one named, or the
// viewer's.
//
//   auto read = read_options(args, {"--out", "--assets"}, {"--quiet"});
//   if (const auto* error = std::get_if<Diagnostic>(&read)) return bad_argument(error->message, err);
//   const VerbOptions& o = std::get<VerbOptions>(read);
//   auto numbers = read_numbers(o.positional, {"OX", "OY", "W", "H"});
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/diagnostic.h"
#include "verbs.h"

struct VerbOptions {
  std::vector<std::string_view> positional;
  std::map<std::string_view, std::string_view> values;  // by option name, "--port"
  std::set<std::string_view> flags;                     // the flags given

  std::optional<std::string_view> get(std::string_view name) const {
    const auto found = values.find(name);
    if (found == values.end()) return std::nullopt;
    return found->second;
  }
  bool has(std::string_view name) const { return flags.contains(name); }

  // The option's value as a whole number in low .. high, nothing when the
  // option is not given, or "<name> must be <low> to <high>, not "<value>"".
  Outcome<std::optional<std::uint32_t>> number(std::string_view name, std::uint32_t low, std::uint32_t high) const;
};

// Splits the words into positional ones, the options that take one value
// and the flags that take none, each of which may be given once; or says
// what is wrong.
Outcome<VerbOptions> read_options(VerbArgs args, std::initializer_list<std::string_view> valued,
                                  std::initializer_list<std::string_view> flags = {});

// The words as whole numbers 0 .. 4294967295, one per name; or "expected the
// four numbers OX OY W H, got 3 words", or "OX must be a whole number ...".
Outcome<std::vector<std::uint32_t>> read_numbers(std::span<const std::string_view> words,
                                                 std::initializer_list<std::string_view> names);

// The folder given, which must exist, or the viewer's when none is.
Outcome<std::filesystem::path> assets_folder(std::optional<std::string_view> given);
