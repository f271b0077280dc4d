/*
 * Builds the help and version texts from two sources: the verb names and usage lines come from
 * verbs(), the descriptions from a table here, joined by name. The general help walks the verbs
 * twice, first for the usage lines and then for the descriptions, and ends with the options and
 * exit statuses. The help of a single verb prints just its own two parts.
 */
#include "help.h"

#include <ostream>

#include "base/version.h"

namespace {

struct VerbHelp {
  std::string_view name;
  std::string_view description;
};

// The order of the entries does not matter, as they are looked up by name and printed in the order
// of verbs(). A name here must match the verb's name exactly, or its description comes out blank.
constexpr VerbHelp verb_help[] = {
    {"chunk", "Print the kind and the tiles of the chunk whose origin is world tile (OX, OY), as generated."},
    {"builds",
     "List the chunks of the W x H chunks from world tile (OX, OY) that build placement looks at: their kind and "
     "their fixed build or user build file."},
    {"render", "Draw the W x H chunks from world tile (OX, OY) into a PNG, as the viewer shows them."},
    {"serve", "Serve the world as a map in a web browser, with a search box and /api/find."},
    {"tiles", "Write the map tiles of a region as static files."},
    {"find",
     "Print the nearest chunks of a kind to world tile (X, Y), nearest first: origin, kind, distance in chunks and "
     "the viewer's command line to go there. WHAT is poi, open, solid (as generated), poi-build, open-build (fixed "
     "built structures), asks (takes a user build), user-build (a user build is placed) or failed (a user build "
     "file is refused). X and Y are decimal or 0x hexadecimal. Exits 1 when nothing lies within the bound."},
};

// Printed by the general help only. The defaults 1000 and 1 are plain text, while verb_find takes
// its own from FindQuery, so a change there has to be repeated here.
constexpr std::string_view option_help =
    "Options:\n"
    "  --assets DIR   the assets folder; by default the viewer's\n"
    "  --within R     find: look no farther than R chunks (default 1000)\n"
    "  --count N      find: print the N nearest (default 1)\n"
    "  --out PATH     render, tiles: where to write\n"
    "  --help         print this help (after a verb: the verb's) and exit\n"
    "  --version      print the version and exit\n";

std::string_view description_of(std::string_view name) {
  for (const VerbHelp& h : verb_help) {
    if (h.name == name) return h.description;
  }
  // A verb with no entry gets an empty view, which prints as nothing.
  return {};
}

}  // namespace

void print_help(std::ostream& out) {
  out << "Usage: quorven-map VERB ARGUMENTS\n"
         "Look at the generated world of the Quorven viewer from the command line.\n\n"
         "Verbs:\n";
  for (const Verb& v : verbs()) out << "  quorven-map " << v.name << ' ' << v.usage << '\n';
  out << '\n';
  for (const Verb& v : verbs()) out << "  " << v.name << ": " << description_of(v.name) << '\n';
  out << '\n' << option_help << "\nExit status: 0 on success, 1 when the output could not be written or "
         "find found nothing, 2 for bad arguments.\n";
}

void print_verb_help(const Verb& verb, std::ostream& out) {
  out << "Usage: quorven-map " << verb.name << ' ' << verb.usage << '\n' << description_of(verb.name) << '\n';
}

void print_version(std::ostream& out) { out << "quorven-map " << quorven_version() << '\n'; }
