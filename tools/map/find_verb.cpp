// `find WHAT near X Y [--within R] [--count N] [--assets DIR]`: the nearest
// chunks of a kind, nearest first, one line each:
//   <hex8 x> <hex8 y> <kind> <distance in chunks> quorven --at 0x<x>,0x<y>
// Exit status 1 when nothing lies within the bound.
#include <ostream>
#include <string>
#include <variant>

#include "base/worker_pool.h"
#include "maps/find.h"
#include "maps/place.h"
#include "options.h"
#include "progress_bar.h"
#include "verbs.h"

namespace {

// For words that are wrong in themselves: the reason goes first, then usage_error supplies the
// exit status. A missing assets folder does not come through here; verb_find reports it and
// returns 2 itself.
int refuse(std::string_view why, std::ostream& err) {
  err << "quorven-map find: " << why << '\n';
  return usage_error("find", err);
}

// "near X Y", or "near PLACE" in any form a place is written in.
Outcome<WorldTile> read_near(std::span<const std::string_view> words) {
  // The empty test has to come first, since words[0] is read right after it. Two or three words
  // pass, counting "near" itself.
  if (words.empty() || words[0] != "near" || words.size() < 2 || words.size() > 3) {
    return Diagnostic{"expected near X Y after what to find"};
  }
  // Two coordinates are joined with a comma so that both forms go through read_place: near 5 7 is
  // read as "5,7", while near 5,7 is passed on unchanged.
  const std::string text =
      words.size() == 3 ? std::string(words[1]) + "," + std::string(words[2]) : std::string(words[1]);
  const auto place = read_place(text);
  if (const auto* error = std::get_if<Diagnostic>(&place)) return *error;
  return std::get<Place>(place).tile;
}

}  // namespace

int verb_find(VerbArgs args, std::ostream& out, std::ostream& err) {
  const auto read = read_options(args, {"--within", "--count", "--assets"});
  if (const auto* error = std::get_if<Diagnostic>(&read)) return refuse(error->message, err);
  const VerbOptions& options = std::get<VerbOptions>(read);
  if (options.positional.empty()) return refuse("what to find: " + find_what_list(), err);
  const auto what = find_what_named(options.positional[0]);
  if (!what) {
    return refuse("cannot find \"" + std::string(options.positional[0]) + "\": one of " + find_what_list(), err);
  }
  // The first positional word is known to exist by now, so subspan(1) is valid. It may be empty,
  // which read_near refuses.
  const auto near = read_near(std::span(options.positional).subspan(1));
  if (const auto* error = std::get_if<Diagnostic>(&near)) return refuse(error->message, err);
  const auto within = options.number("--within", 0, 100000);
  if (const auto* error = std::get_if<Diagnostic>(&within)) return refuse(error->message, err);
  const auto count = options.number("--count", 1, 10000);
  if (const auto* error = std::get_if<Diagnostic>(&count)) return refuse(error->message, err);
  const auto found = assets_folder(options.get("--assets"));
  if (const auto* error = std::get_if<Diagnostic>(&found)) {
    err << "quorven-map find: " << error->message << '\n';
    return 2;
  }

  FindQuery query{*what, std::get<WorldTile>(near)};
  // An option that was not given arrives as an empty optional, and value_or then keeps the default
  // that FindQuery already holds.
  query.within = std::get<std::optional<std::uint32_t>>(within).value_or(query.within);
  query.count = std::get<std::optional<std::uint32_t>>(count).value_or(query.count);
  const auto builds = BuildIndex::read(std::get<std::filesystem::path>(found));
  WorkerPool pool(all_cores());
  const ProgressBar bar{err, "searching", "rings", is_terminal(err)};
  const auto hits = find_nearest(query, *builds, pool, [&](std::uint32_t done, std::uint32_t total) {
    bar.show(done, total);
    return true;
  });
  // The bar has to be wiped before the hits or the message below are written, or they would land
  // on its line.
  bar.clear();

  for (const FindHit& hit : hits) out << find_hit_line(hit) << '\n';
  const int written = finish_output(out, err);
  // A failed write takes precedence over an empty result, so status 1 for no hits is reached only
  // after the output went through.
  if (written != 0) return written;
  if (hits.empty()) {
    err << "quorven-map find: no " << find_what_name(*what) << " chunk within " << query.within
        << " chunks of " << place_text(query.near) << '\n';
    return 1;
  }
  return 0;
}
