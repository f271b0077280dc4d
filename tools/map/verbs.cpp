/*
 * Looks up the first command-line argument in one constant table and calls the handler stored
 * there. The usage lines come from the same table, so dispatch and usage text cannot disagree.
 */
#include "verbs.h"

#include <algorithm>
#include <ostream>

#include "help.h"

namespace {

// New verbs are added here and in verbs.h, each in a file of its own.
constexpr Verb verb_table[] = {
    {"chunk", "OX OY", verb_chunk},
    {"builds", "OX OY W H [--assets DIR]", verb_builds},
    {"render", "OX OY W H --out FILE.png [--tile-px N] [--assets DIR]", verb_render},
    {"serve",
     "[--port N] [--bind ADDR] [--assets DIR] [--threads N] [--event-threads N] [--cache-mib N] [--queue N] "
     "[--max-connections N] "
     "[--header-timeout S] [--idle-timeout S] [--max-header-kib N]",
     verb_serve},
    {"tiles", "OX OY W H --zoom A-B --out DIR [--shard I/N] [--assets DIR]", verb_tiles},
    {"find", "WHAT near X Y [--within R] [--count N] [--assets DIR]", verb_find},
};

}  // namespace

std::span<const Verb> verbs() { return verb_table; }

int usage_error(std::string_view verb_name, std::ostream& err) {
  for (const Verb& v : verbs()) {
    // A name missing from the table prints nothing, yet the result is still 2.
    if (v.name == verb_name) err << "usage: quorven-map " << v.name << ' ' << v.usage << '\n';
  }
  return 2;
}

int finish_output(std::ostream& out, std::ostream& err) {
  // Buffered output may fail only when flushed, so the flush precedes the test; stream error bits
  // persist, so earlier failed writes count too.
  out.flush();
  if (out) return 0;
  err << "quorven-map: could not write the output\n";
  return 1;
}

int run_map(VerbArgs args, std::ostream& out, std::ostream& err) {
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "--version")) {
    args[0] == "--help" ? print_help(out) : print_version(out);
    return finish_output(out, err);
  }
  if (!args.empty()) {
    for (const Verb& v : verbs()) {
      if (v.name != args.front()) continue;
      // --help anywhere after the verb wins before its arguments are parsed: `tiles 0 --help`
      // prints help and returns 0 if the output succeeds.
      if (std::find(args.begin() + 1, args.end(), "--help") != args.end()) {
        print_verb_help(v, out);
        return finish_output(out, err);
      }
      return v.run(args.subspan(1), out, err);
    }
  }
  // Reached with no arguments or an unknown verb.
  err << "usage: quorven-map VERB ARGUMENTS, one of\n";
  for (const Verb& v : verbs()) err << "  quorven-map " << v.name << ' ' << v.usage << '\n';
  return 2;
}
