/*
 * Draws text entities into the offscreen window and judges them by the colours read back and by
 * the renderer's counters. Sections become an entity through the command queue, a frame draws it,
 * a mask marks the pixels of one colour, and a box reduces the mask to a count and its extents. A
 * mask reads whatever was drawn last, so a frame has to come between a change to the world and the
 * next mask. Most limits are loose because the exact pixels depend on the font's glyphs.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/ui.h"
#include "gl_fixture.h"

namespace {

using namespace engine;

// Inside this namespace the fixture's name hides the component's, which is why the component is
// written engine::Text throughout.
class Text : public gltest::GlTest {
 protected:
  Entity text(std::vector<TextSection> sections) {
    const Entity e = commands().spawn(engine::Text{std::move(sections)});
    commands().apply();
    return e;
  }
  TextSection section(std::string value, float size, Color color = Color{}) {
    return TextSection{std::move(value), app->assets().load<Font>("fonts/mono.ttf"), size, color};
  }

  // Pixels whose colour matches `pred`, as a mask over the window, rows from the top.
  template <class Pred>
  static std::vector<bool> mask(Pred pred) {
    // Four bytes a pixel make each row a multiple of four, so the default pack alignment adds no
    // padding.
    std::vector<std::uint8_t> rgba(width * height * 4);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    std::vector<bool> out(width * height);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        // OpenGL returns the bottom row first: y = 0, the top, is read from row height - 1.
        const std::uint8_t* p = &rgba[((height - 1 - y) * width + x) * 4];
        out[y * width + x] = pred(p[0], p[1], p[2]);
      }
    }
    return out;
  }
  // The threshold leaves out the blended edges of glyphs, so only their solid parts count.
  static std::vector<bool> white() {
    return mask([](int r, int g, int b) { return r > 230 && g > 230 && b > 230; });
  }
  // Bounds are inclusive. An empty box keeps min at the window size and max at -1, so an upper
  // limit on max alone would pass with nothing drawn; check the count as well.
  struct Box {
    int count = 0;
    int min_x = width, min_y = height, max_x = -1, max_y = -1;
  };
  static Box box(const std::vector<bool>& m) {
    Box b;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        if (!m[y * width + x]) continue;
        ++b.count;
        b.min_x = std::min(b.min_x, x);
        b.max_x = std::max(b.max_x, x);
        b.min_y = std::min(b.min_y, y);
        b.max_y = std::max(b.max_y, y);
      }
    }
    return b;
  }
};

TEST_F(Text, DrawnFromTheTopLeftCornerAndLeftInPlaceByTheCamera) {
  const Entity cam = camera(0.0f, 0.0f);
  tilemap(Vec3{-64.0f, -64.0f, 0.0f}, 16, 16, {});
  text({section("HI", 40.0f)});
  frame();
  const std::vector<bool> before = white();
  const Box b = box(before);
  EXPECT_GT(b.count, 60);
  EXPECT_LT(b.min_x, 8) << "the text starts at the left edge";
  EXPECT_LT(b.min_y, 16) << "the text starts at the top edge";
  EXPECT_LT(b.max_y, 44) << "a 40-pixel line stays within its line";

  // A text anchored in the world would move and shrink to a third here; the masks must match pixel
  // for pixel.
  world().get<Transform>(cam)->translation.x = 37.0f;
  world().get<OrthographicProjection>(cam)->scale = 3.0f;
  frame();
  EXPECT_EQ(white(), before);
}

TEST_F(Text, SectionsFollowEachOtherInTheirOwnColoursAndLineBreaksStartANewLine) {
  // No camera is spawned: texts are drawn without one.
  text({section("AB", 24.0f), section("CD\nE", 24.0f, Color{1.0f, 0.0f, 0.0f, 1.0f})});
  frame();
  const Box whites = box(white());
  const Box reds = box(mask([](int r, int g, int b) { return r > 200 && g < 40 && b < 40; }));
  ASSERT_GT(whites.count, 20);
  ASSERT_GT(reds.count, 20);
  EXPECT_LT(whites.max_x, reds.min_x + 24) << "the red section follows on the right";
  // AB and CD share a line, so it is the E after the break that carries the red box lower.
  EXPECT_GT(reds.max_y, whites.max_y + 10) << "the line after the break lies lower";
}

TEST_F(Text, TheLineIsRasterisedAgainOnlyWhenItChanges) {
  const Entity e = text({section("12 chunks", 20.0f)});
  frame();
  const auto first = renderer->stats().text.rasterisations;
  for (int i = 0; i < 3; ++i) {
    // Assigns equal words anew: the comparison is by content, so a write alone must not cost a
    // rasterisation.
    world().get<engine::Text>(e)->sections[0].value = "12 chunks";
    frame();
  }
  EXPECT_EQ(renderer->stats().text.rasterisations, first);
  EXPECT_EQ(renderer->stats().text.drawn, 1u);

  world().get<engine::Text>(e)->sections[0].value = "13 chunks";
  frame();
  EXPECT_EQ(renderer->stats().text.rasterisations, first + 1);
  // The colour is part of the rasterised result, so changing it counts like a change of words.
  world().get<engine::Text>(e)->sections[0].color = Color{0.0f, 1.0f, 0.0f, 1.0f};
  frame();
  EXPECT_EQ(renderer->stats().text.rasterisations, first + 2);

  commands().despawn_recursive(e);
  commands().apply();
  frame();
  EXPECT_EQ(renderer->stats().text.drawn, 0u);
  EXPECT_EQ(box(white()).count, 0);
}

TEST_F(Text, AMissingFontDrawsNothingAndTheRestGoesOn) {
  ::testing::internal::CaptureStderr();
  // A tile in the same frames as the broken text shows that the rest is still drawn.
  camera(0.0f, 0.0f);
  tilemap(Vec3{}, 1, 1, {{0, 0, 0}});
  text({TextSection{"HI", app->assets().load<Font>("fonts/none.ttf"), 40.0f, Color{}}});
  frame();
  frame();
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(box(white()).count, 0);
  EXPECT_TRUE(gltest::near(world_pixel(0.5f, 0.5f), {255, 0, 0, 255}));
  EXPECT_NE(log.find("fonts/none.ttf"), std::string::npos) << log;
}

TEST_F(Text, ANodePlacesATextBelowAnotherOnItsBackdrop) {
  const Entity top = text({section("AB", 20.0f)});
  UiNode node;
  node.left = 10.0f;
  node.top = 4.0f;
  node.below = top;
  node.backdrop = Color{0.0f, 0.0f, 1.0f, 1.0f};
  node.padding = 3.0f;
  const Entity under = commands().spawn(engine::Text{{section("CD", 20.0f)}}, node);
  commands().apply();
  frame();

  const Box blues = box(mask([](int r, int g, int b) { return r < 20 && g < 20 && b > 235; }));
  const std::vector<bool> whites = white();
  // White pixels above the backdrop's first row belong to the first text, the others to the
  // second.
  Box upper;
  Box lower;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (!whites[y * width + x]) continue;
      Box& b = y < blues.min_y ? upper : lower;
      ++b.count;
      b.min_x = std::min(b.min_x, x);
      b.min_y = std::min(b.min_y, y);
    }
  }
  ASSERT_GT(blues.count, 100);
  ASSERT_GT(upper.count, 10) << "the first text above the backdrop";
  ASSERT_GT(lower.count, 10) << "the second text on it";
  // The text starts at 10 and the padding is 3, so the backdrop begins at column 7.
  EXPECT_EQ(blues.min_x, 7) << "the backdrop reaches the padding left of the text";
  EXPECT_GE(lower.min_x, 10);
  EXPECT_GT(lower.min_y, blues.min_y + 2);
  EXPECT_EQ(renderer->stats().text.drawn, 3u) << "two texts and one backdrop";

  // A taller first text pushes the second one down.
  world().get<engine::Text>(top)->sections[0].value = "AB\nAB";
  // The node itself is untouched; its place follows the current height of the text it hangs below.
  frame();
  const Box lower_blues = box(mask([](int r, int g, int b) { return r < 20 && g < 20 && b > 235; }));
  EXPECT_GT(lower_blues.min_y, blues.min_y + 15);

  // Nothing to show, no backdrop either.
  world().get<engine::Text>(under)->sections[0].value = "";
  frame();
  EXPECT_EQ(box(mask([](int r, int g, int b) { return r < 20 && g < 20 && b > 235; })).count, 0);
  // Of the three draws before, only the first text is left.
  EXPECT_EQ(renderer->stats().text.drawn, 1u);
}

}  // namespace
