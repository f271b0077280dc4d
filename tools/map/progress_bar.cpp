/*
 * Redraws and erases one terminal line in place.
 */
#include "progress_bar.h"

#include <unistd.h>

#include <iostream>
#include <string>

void ProgressBar::show(std::uint64_t done, std::uint64_t total) const {
  if (!shown || total == 0) return;
  constexpr std::uint64_t width = 40;
  // Rounds down: 250 of 1000 fills 10 of 40. done must not exceed total, or width - filled wraps
  // around.
  const std::uint64_t filled = done * width / total;
  err << '\r' << label << " [" << std::string(filled, '#') << std::string(width - filled, '.') << "] " << done << '/'
      << total;
  if (!unit.empty()) err << ' ' << unit;
  err << std::flush;
}

void ProgressBar::clear() const {
  // Returns to the line's start and erases to its end.
  if (shown) err << "\r\033[K" << std::flush;
}

bool is_terminal(const std::ostream& err) { return &err == &std::cerr && ::isatty(STDERR_FILENO); }
