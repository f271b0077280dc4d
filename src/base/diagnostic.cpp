/*
 * Puts a Diagnostic into words; a line of 0 leaves the position out, and the subject form extends
 * the plain one.
 */
#include "base/diagnostic.h"

std::string describe(const Diagnostic& diagnostic) {
  if (diagnostic.line == 0) return diagnostic.message;
  return std::to_string(diagnostic.line) + ":" + std::to_string(diagnostic.column) + ": " + diagnostic.message;
}

std::string describe(std::string_view subject, const Diagnostic& diagnostic) {
  return std::string(subject) + (diagnostic.line > 0 ? ":" : ": ") + describe(diagnostic);
}
