#pragma once
// What `quorven-map --help`, `quorven-map VERB --help` and
// `quorven-map --version` print on standard output, in the shape manual page
// generators read: a Usage line, a description, then the options, each with
// what it does.
#include <iosfwd>

#include "verbs.h"

void print_help(std::ostream& out);
void print_verb_help(const Verb& verb, std::ostream& out);
void print_version(std::ostream& out);
