/*
 * Sends whole lines to a replaceable sink, or to standard output when the sink is empty.
 */
#include "viewer/console.h"

#include <cstdio>
#include <string>
#include <utility>

namespace {

ConsoleSink& current_sink() {
  static ConsoleSink sink;
  return sink;
}

}  // namespace

void console_line(std::string_view line) {
  if (const ConsoleSink& sink = current_sink()) {
    sink(line);
    return;
  }
  // Joined with its break first, so that one write carries the whole line.
  std::string text(line);
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

ConsoleSink set_console_sink(ConsoleSink sink) { return std::exchange(current_sink(), std::move(sink)); }
