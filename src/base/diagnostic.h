#pragma once
// "Failed, and why": the one value that every reader, loader and tool returns
// for an expected failure (a hand-written file that does not parse, a missing
// asset, a bad argument), and the one place it is put into words.
//
//   Outcome<Image> loaded = read_png(path);
//   if (auto* d = std::get_if<Diagnostic>(&loaded)) std::cerr << describe(path, *d) << '\n';
//
// Broken invariants are not diagnostics: they stop the process (base/fail.h).
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

struct Diagnostic {
  std::string message;
  std::uint32_t line = 0;  // 1-based; 0 when the problem has no position
  std::uint32_t column = 0;
};

// A value, or why there is none.
template <class T>
using Outcome = std::variant<T, Diagnostic>;

// "<line>:<column>: <message>", or "<message>" when it has no position.
std::string describe(const Diagnostic& diagnostic);
// "<subject>: <message>", or "<subject>:<line>:<column>: <message>" when the
// diagnostic has a position.
std::string describe(std::string_view subject, const Diagnostic& diagnostic);
