/*
 * Draws a ProgressBar into a string stream and checks the exact bytes, once switched on and once
 * switched off, when nothing may be written.
 */
#include "progress_bar.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

TEST(MapProgressBar, FillsFortyPlacesInProportionAndWipesItsLine) {
  // 250 of 1000 fills 40 * 250 / 1000 = 10 places. A total of zero draws nothing, yet clear()
  // still writes its wipe.
  const struct {
    std::string_view label, unit;
    std::uint64_t done, total;
    std::string shows;
  } cases[] = {
      {"rendering", "chunks", 250, 1000, "\rrendering [" + std::string(10, '#') + std::string(30, '.') + "] 250/1000 chunks"},
      // 40 / 3 places per item, rounded down.
      {"tiles", "", 1, 3, "\rtiles [" + std::string(13, '#') + std::string(27, '.') + "] 1/3"},
      {"tiles", "", 3, 3, "\rtiles [" + std::string(40, '#') + "] 3/3"},
      {"tiles", "", 0, 0, ""},
  };
  for (const auto& c : cases) {
    std::ostringstream err;
    const ProgressBar bar{err, c.label, c.unit, true};
    bar.show(c.done, c.total);
    EXPECT_EQ(err.str(), c.shows);
    bar.clear();
    EXPECT_EQ(err.str(), c.shows + "\r\033[K");

    std::ostringstream quiet;
    const ProgressBar hidden{quiet, c.label, c.unit, false};
    hidden.show(c.done, c.total);
    hidden.clear();
    EXPECT_EQ(quiet.str(), "");
  }
  std::ostringstream captured;
  // A string stream has no terminal behind it.
  EXPECT_FALSE(is_terminal(captured));
}

}  // namespace
