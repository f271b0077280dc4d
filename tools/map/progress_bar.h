#pragma once
// How far a long verb has come, as one line on a terminal redrawn in place:
//   "rendering [##########..............................] 250/1000 chunks"
// Shown only to a person: on standard error, when that is a terminal.
#include <cstdint>
#include <iosfwd>
#include <string_view>

struct ProgressBar {
  std::ostream& err;
  std::string_view label;  // "rendering"
  std::string_view unit;   // "chunks", or nothing
  bool shown;

  // Redraws the line; nothing while total is 0.
  void show(std::uint64_t done, std::uint64_t total) const;
  // Wipes the line, for whatever is written next.
  void clear() const;
};

// True when err is the process's standard error and that is a terminal.
bool is_terminal(const std::ostream& err);
