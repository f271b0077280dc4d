// Places as people write them, and the scale of a web zoom.
#include "maps/place.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

namespace {

// A row has one of two outcomes. With place set, the text must be accepted and message is not
// looked at; with place empty, message must match the whole refusal.
struct PlaceCase {
  std::string text;
  std::optional<Place> place;  // nothing: refused
  std::string message;         // the refusal, word for word
};

TEST(ReadPlace, AcceptsEveryFormAndRefusesTheRest) {
  // Scales in the web rows are 2^(28 - zoom): #26 gives 2^2 = 4, and its fractions are dropped, so
  // 1073741824.5 becomes 1073741824. Zoom 30 would give 0.25 and is held at 0.5, while zoom 31 is
  // refused outright. The refusals keep two cases apart: text that is no whole number, such as -1,
  // and a number past 4294967295, which is reported as outside the world even when it is too long
  // for 64 bits.
  const PlaceCase cases[] = {
      {"1073746480,2161180416", Place{{0x40001230, 0x80d0ff00}, std::nullopt}, ""},
      {"0x40001230,0x80d0ff00", Place{{1073746480, 2161180416}, std::nullopt}, ""},
      {"0X40001230, 0x80D0FF00", Place{{1073746480, 2161180416}, std::nullopt}, ""},
      {"  0,4294967295\n", Place{{0, 4294967295}, std::nullopt}, ""},
      {"0xffffffff,0x0", Place{{4294967295, 0}, std::nullopt}, ""},
      {"quorven:0x40001230,0x80d0ff00", Place{{0x40001230, 0x80d0ff00}, std::nullopt}, ""},
      {"quorven://12,34", Place{{12, 34}, std::nullopt}, ""},
      {"quorven:12,34?scale=4", Place{{12, 34}, 4.0}, ""},
      {"#28/1073741824/2161115136", Place{{1073741824, 2161115136}, 1.0}, ""},
      {"#26/1073741824.5/2161115136.9375", Place{{1073741824, 2161115136}, 4.0}, ""},
      {"http://127.0.0.1:8080/#20/5/6", Place{{5, 6}, 256.0}, ""},
      // Zooms beyond the viewer's reach give its nearest scale.
      {"#30/5/6", Place{{5, 6}, 0.5}, ""},
      {"#0/5/6", Place{{5, 6}, 8192.0}, ""},
      {"", std::nullopt, "\"\" is not a place: expected X,Y"},
      {"12", std::nullopt, "\"12\" is not a place: expected X,Y"},
      {"40001230, 80d0ff00", std::nullopt,
       "\"40001230, 80d0ff00\" is not a place: X and Y must be whole numbers, decimal or 0x hexadecimal"},
      {"-1,5", std::nullopt, "\"-1,5\" is not a place: X and Y must be whole numbers, decimal or 0x hexadecimal"},
      {"1.5,5", std::nullopt, "\"1.5,5\" is not a place: X and Y must be whole numbers, decimal or 0x hexadecimal"},
      {"0x,5", std::nullopt, "\"0x,5\" is not a place: X and Y must be whole numbers, decimal or 0x hexadecimal"},
      {"1,2,3", std::nullopt, "\"1,2,3\" is not a place: X and Y must be whole numbers, decimal or 0x hexadecimal"},
      {"4294967296,0", std::nullopt,
       "\"4294967296,0\" lies outside the world: tiles run from 0 to 4294967295 (0xffffffff)"},
      {"0,0x100000000", std::nullopt,
       "\"0,0x100000000\" lies outside the world: tiles run from 0 to 4294967295 (0xffffffff)"},
      {"99999999999999999999999,0", std::nullopt,
       "\"99999999999999999999999,0\" lies outside the world: tiles run from 0 to 4294967295 (0xffffffff)"},
      {"quorven:1,2?zoom=3", std::nullopt, "\"quorven:1,2?zoom=3\" is not a place: the link may only add ?scale=S"},
      {"quorven:1,2?scale=0.1", std::nullopt,
       "\"quorven:1,2?scale=0.1\" is not a place: the scale must be a number from 0.5 to 8192, not \"0.1\""},
      {"#28/5", std::nullopt, "\"#28/5\" is not a place: a web map address ends in #zoom/x/y"},
      {"#31/5/6", std::nullopt, "\"#31/5/6\" is not a place: a web map address ends in #zoom/x/y"},
      {"#28/0x5/6", std::nullopt, "\"#28/0x5/6\" is not a place: a web map address ends in #zoom/x/y"},
      {"#28/4294967296/6", std::nullopt,
       "\"#28/4294967296/6\" lies outside the world: tiles run from 0 to 4294967295 (0xffffffff)"},
  };
  for (const PlaceCase& c : cases) {
    // The rows share the same assertions, so a failure needs the text to show which row it came
    // from.
    SCOPED_TRACE(c.text);
    const auto read = read_place(c.text);
    if (c.place) {
      // ASSERT ends the test here because std::get on the wrong alternative would throw. The
      // Diagnostic after << is read only once the assertion has failed.
      ASSERT_TRUE(std::holds_alternative<Place>(read)) << std::get<Diagnostic>(read).message;
      EXPECT_EQ(std::get<Place>(read), *c.place);
    } else {
      ASSERT_TRUE(std::holds_alternative<Diagnostic>(read));
      EXPECT_EQ(std::get<Diagnostic>(read).message, c.message);
    }
  }
}

TEST(ReadPlace, CopiedFormsReadBackAsTheSameTile) {
  for (const WorldTile tile : {WorldTile{0, 0}, WorldTile{0x40001230, 0x80d0ff00}, WorldTile{4294967295, 4294967295}}) {
    // Two numbers of "0x" plus eight digits and a comma make 10 + 1 + 10 = 21, so even tile 0 must
    // be padded with zeros.
    EXPECT_EQ(place_text(tile).size(), 21u);
    EXPECT_EQ(std::get<Place>(read_place(place_text(tile))).tile, tile);
    EXPECT_EQ(std::get<Place>(read_place(place_link(tile))).tile, tile);
  }
  EXPECT_EQ(place_text({0x40001230, 0x80d0ff00}), "0x40001230,0x80d0ff00");
  EXPECT_EQ(place_link({0x40001230, 0x80d0ff00}), "quorven:0x40001230,0x80d0ff00");
}

// scale_of_zoom does not clamp: zoom 0 gives 2^28 = 268435456, although read_place turns #0 into
// 8192. Exact equality works because powers of two have exact doubles.
TEST(ScaleOfZoom, ZoomTwentyEightIsScaleOneAndEachStepDoubles) {
  // A tile at zoom z covers 2^(32 - z) world tiles in 256 pixels; at scale s
  // a world tile is 16 / s pixels. Equal when s = 2^(28 - z).
  const struct {
    int zoom;
    double scale;
  } cases[] = {{28, 1.0}, {29, 0.5}, {27, 2.0}, {24, 16.0}, {20, 256.0}, {15, 8192.0}, {0, 268435456.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zoom);
    EXPECT_EQ(scale_of_zoom(c.zoom), c.scale);
    EXPECT_EQ(zoom_of_scale(c.scale), c.zoom);
    // Both sides are the pixels 256 world tiles take up. At zoom 27 and scale 2, that is 4096 / 2
    // = 2048 and 4096 * 2^-1 = 2048.
    EXPECT_EQ(256.0 * 16.0 / c.scale, 4096.0 * std::ldexp(1.0, c.zoom - 28));
  }
  // Between two zooms: the nearer on a logarithmic scale.
  EXPECT_EQ(zoom_of_scale(1.4), 28);
  // The turning point is the square root of 2, about 1.414. log2(1.5) is about 0.58, so the zoom
  // is 27.42 and rounds to 27; 1.4 gives 27.51 and rounds to 28.
  EXPECT_EQ(zoom_of_scale(1.5), 27);
}

// Both ends of the range are accepted.
TEST(ReadScale, TakesTheViewersRangeOnly) {
  EXPECT_EQ(std::get<double>(read_scale("0.5")), 0.5);
  EXPECT_EQ(std::get<double>(read_scale("8192")), 8192.0);
  EXPECT_EQ(std::get<double>(read_scale("3.25")), 3.25);
  // "nan" needs its own row since it compares false with both limits. " 1" is refused here,
  // although read_place accepts blanks before its numbers.
  for (const char* bad : {"0.49", "8193", "0", "-1", "", "1x", "nan", "inf", " 1"}) {
    SCOPED_TRACE(bad);
    ASSERT_TRUE(std::holds_alternative<Diagnostic>(read_scale(bad)));
    // read_place puts this same sentence after "is not a place: " when a link has a bad scale, so
    // a change of wording breaks both tests.
    EXPECT_EQ(std::get<Diagnostic>(read_scale(bad)).message,
              "the scale must be a number from 0.5 to 8192, not \"" + std::string(bad) + "\"");
  }
}

}  // namespace
