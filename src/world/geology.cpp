/*
 * Finds which entry of geology_offsets lies closest to a noise value, each entry standing for a
 * lattice that repeats every whole unit.
 */
#include "world/geology.h"

#include <limits>

#include "world/rock.h"

float lattice_distance(Geology g, Geology o) {
  const float d0 = g.g0 - o.g0;
  const float d1 = g.g1 - o.g1;
  const float d2 = g.g2 - o.g2;
  // Dropping whole units makes the distance periodic: a difference of 0.9 counts as about -0.1.
  const float e0 = d0 - exact::round(d0);
  const float e1 = d1 - exact::round(d1);
  const float e2 = d2 - exact::round(d2);
  return (e0 * e0 + e1 * e1) + e2 * e2;
}

Nearest nearest(Geology g) {
  Nearest n{static_cast<std::uint32_t>(geology_offsets.size()), std::numeric_limits<float>::max(),
            std::numeric_limits<float>::max()};
  for (std::uint32_t i = 0; i < geology_offsets.size(); ++i) {
    const float d = lattice_distance(g, geology_offsets[i]);
    // Strict comparison keeps the earlier entry on a tie, and the tied distance becomes second.
    if (d < n.smallest) {
      n.second = n.smallest;
      n.smallest = d;
      n.index = i;
    } else if (d < n.second) {
      n.second = d;
    }
  }
  return n;
}
