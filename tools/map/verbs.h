#pragma once
// The verbs of quorven-map. Each verb gets the arguments after its name and
// returns the process exit status: 0 on success, 2 for bad arguments (after
// printing its usage line on err), 1 when the output could not be written.
#include <iosfwd>
#include <span>
#include <string_view>

using VerbArgs = std::span<const std::string_view>;

struct Verb {
  std::string_view name;
  std::string_view usage;  // the arguments, as shown after the verb's name
  int (*run)(VerbArgs args, std::ostream& out, std::ostream& err);
};

// Every verb the tool knows, in the order the overall usage lists them.
std::span<const Verb> verbs();

// Runs the tool on argv[1..]: picks the verb named first and runs it.
int run_map(VerbArgs args, std::ostream& out, std::ostream& err);

// Prints "usage: quorven-map NAME ARGS" for the verb of that name, as the
// verb table spells it, and returns 2.
int usage_error(std::string_view verb_name, std::ostream& err);
// Flushes out; returns 0, or 1 with a report on err when writing failed.
int finish_output(std::ostream& out, std::ostream& err);

int verb_chunk(VerbArgs args, std::ostream& out, std::ostream& err);
int verb_builds(VerbArgs args, std::ostream& out, std::ostream& err);
int verb_render(VerbArgs args, std::ostream& out, std::ostream& err);
int verb_serve(VerbArgs args, std::ostream& out, std::ostream& err);
int verb_tiles(VerbArgs args, std::ostream& out, std::ostream& err);
int verb_find(VerbArgs args, std::ostream& out, std::ostream& err);
