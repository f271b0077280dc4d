#pragma once
// Options of the verbs that take "--name value" pairs among their words, and
// the assets folder they read: the one named, or the viewer's.
#include <filesystem>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/diagnostic.h"
#include "verbs.h"

struct VerbOptions {
  std::vector<std::string_view> positional;
  std::map<std::string_view, std::string_view> values;  // by option name, "--port"

  std::optional<std::string_view> get(std::string_view name) const {
    const auto found = values.find(name);
    if (found == values.end()) return std::nullopt;
    return found->second;
  }
};

// Splits the words into positional ones and the named options, each of which
// takes one value and may be given once; or says what is wrong.
Outcome<VerbOptions> read_options(VerbArgs args, std::initializer_list<std::string_view> names);

// The folder given, which must exist, or the viewer's when none is.
Outcome<std::filesystem::path> assets_folder(std::optional<std::string_view> given);
