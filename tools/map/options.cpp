/*
 * Sorts a verb's words into positional ones and name/value pairs, and settles which assets folder
 * it reads. Both functions print nothing and return a Diagnostic, leaving the message prefix and
 * exit status to the verb.
 */
#include "options.h"

#include <system_error>

#include "engine/assets_folder.h"

Outcome<VerbOptions> read_options(VerbArgs args, std::initializer_list<std::string_view> names) {
  VerbOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view a = args[i];
    if (!a.starts_with("--")) {
      options.positional.push_back(a);
      continue;
    }
    bool known = false;
    for (const std::string_view n : names) known = known || n == a;
    if (!known) return Diagnostic{"unknown option " + std::string(a)};
    if (options.values.contains(a)) return Diagnostic{std::string(a) + " is given twice"};
    if (i + 1 == args.size()) return Diagnostic{std::string(a) + " needs a value"};
    // The next word is the value even if it starts with dashes: "--port --bind" gives --port the
    // value "--bind".
    options.values.emplace(a, args[++i]);
  }
  return options;
}

Outcome<std::filesystem::path> assets_folder(std::optional<std::string_view> given) {
  if (given) {
    const std::filesystem::path folder(*given);
    // With ec, a failed lookup counts as no folder instead of throwing.
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) return Diagnostic{"no assets folder at " + folder.string()};
    return folder;
  }
  const std::filesystem::path executable = engine::current_executable(nullptr);
  if (auto found = engine::find_assets_folder(executable)) return *found;
  return Diagnostic{engine::assets_folder_missing_message(executable) + "; name one with --assets DIR"};
}
