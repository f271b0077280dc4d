// quorven-map: looks at the generated world from the command line.
#include <iostream>

#include "args.h"
#include "verbs.h"

int main(int argc, char** argv) {
  const auto args = to_views(argc - 1, argv + 1);
  return run_map(args, std::cout, std::cerr);
}
