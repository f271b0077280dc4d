#pragma once
// The viewer's console lines ("user asset at ...?", "Found an asset for ...",
// ...): whole lines on standard output, each flushed at once, so that a reader
// of the console sees each event as it happens. Tests and benchmarks point
// the lines elsewhere:
//
//   const ConsoleSink before = set_console_sink([&](std::string_view l) { lines.emplace_back(l); });
//   ...
//   set_console_sink(before);
//
// Lines are written from the thread that runs the systems only.
#include <functional>
#include <string_view>

using ConsoleSink = std::function<void(std::string_view line)>;

// One line, without its line break.
void console_line(std::string_view line);

// Where lines go from now on (an empty sink: standard output); returns the
// sink in place before.
ConsoleSink set_console_sink(ConsoleSink sink);
