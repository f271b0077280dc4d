/*
 * Converts hue, saturation and lightness to RGB by finding which sixth of the colour wheel the hue
 * falls in.
 */
#include "engine/render.h"

#include <cmath>

namespace engine {

Color Color::hsla(float hue, float saturation, float lightness, float alpha) {
  const float c = (1.0f - std::fabs(2.0f * lightness - 1.0f)) * saturation;
  const float h = std::fmod(hue, 360.0f) / 60.0f;
  const float x = c * (1.0f - std::fabs(std::fmod(h, 2.0f) - 1.0f));
  float r = 0.0f, g = 0.0f, b = 0.0f;
  if (h < 1.0f) {
    r = c, g = x;
  } else if (h < 2.0f) {
    r = x, g = c;
  } else if (h < 3.0f) {
    g = c, b = x;
  } else if (h < 4.0f) {
    g = x, b = c;
  } else if (h < 5.0f) {
    r = x, b = c;
  } else {
    r = c, b = x;
  }
  // Lifts all channels to the wanted lightness. Hue 120, saturation 1, lightness 0.5 give c = 1, h
  // = 2, x = 0 and m = 0: pure green.
  const float m = lightness - c / 2.0f;
  return Color{r + m, g + m, b + m, alpha};
}

}  // namespace engine
