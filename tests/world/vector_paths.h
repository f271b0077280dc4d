#pragma once
// The vector paths this processor can run, for tests that hold each of them
// to the scalar path.
#include <string>
#include <vector>

#include "base/isa.h"

inline std::vector<Isa> vector_paths() {
  std::vector<Isa> paths;
  for (Isa isa : {Isa::Avx2, Isa::Avx512}) {
    if (isa_available(isa)) paths.push_back(isa);
  }
  return paths;
}

inline std::string path_name(Isa isa) {
  switch (isa) {
    case Isa::Scalar: return "scalar";
    case Isa::Avx2: return "avx2";
    case Isa::Avx512: return "avx512";
  }
  return "?";
}
