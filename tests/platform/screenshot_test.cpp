// Screenshots: names, whole files that never replace an earlier one, and the
// picture read back the right way up.
#include "platform/screenshot.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>

#include "engine/loaders.h"
#include "gl_fixture.h"

namespace {

namespace fs = std::filesystem;
using gltest::near;
using gltest::Rgba;

engine::Image plain(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  engine::Image image{3, 2, {}};
  for (int i = 0; i < 6; ++i) image.rgba.insert(image.rgba.end(), {r, g, b, 255});
  return image;
}

class Screenshots : public ::testing::Test {
 protected:
  // Names are built from local time while the expected ones are in UTC. Without the zone set, and
  // tzset to make the C library take it up, they would shift with the machine's zone.
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // The process id keeps test processes running side by side out of each other's folder; a
    // leftover from an earlier process with the same id is cleared first.
    folder = fs::temp_directory_path() / ("quorven-shots-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  void TearDown() override { fs::remove_all(folder); }

  // A directory is listed in no fixed order; a set can be compared as a whole, so a stray file
  // fails the test too.
  std::set<std::string> files() {
    std::set<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder)) out.insert(entry.path().filename().string());
    return out;
  }

  fs::path folder;
};

TEST_F(Screenshots, NamedAfterTheLocalDateAndTime) {
  EXPECT_EQ(platform::screenshot_name(0), "quorven-19700101-000000.png");
  EXPECT_EQ(platform::screenshot_name(1700000000), "quorven-20231114-221320.png");
  EXPECT_EQ(platform::screenshot_name(1700000000, 2), "quorven-20231114-221320-2.png");
  EXPECT_EQ(platform::screenshot_name(1700000000, 11), "quorven-20231114-221320-11.png");
}

TEST_F(Screenshots, ASecondInTheSameSecondGetsASuffixAndNothingIsReplaced) {
  // With one time for all three pictures only the suffix tells them apart: the first takes the
  // plain name, the second -2, and the third finds -3 held and moves on to -4.
  const std::time_t when = 1700000000;
  // Someone else's file already holds the third name.
  { std::ofstream(folder / "quorven-20231114-221320-3.png") << "not ours"; }
  const std::pair<engine::Image, std::string> shots[] = {
      {plain(255, 0, 0), "quorven-20231114-221320.png"},
      {plain(0, 255, 0), "quorven-20231114-221320-2.png"},
      {plain(0, 0, 255), "quorven-20231114-221320-4.png"},
  };
  for (const auto& [picture, name] : shots) {
    const auto saved = platform::save_screenshot(folder, picture, when);
    // std::get would throw on a successful save, but the streamed message is evaluated only when
    // the assertion fails.
    ASSERT_TRUE(std::holds_alternative<fs::path>(saved)) << describe(std::get<Diagnostic>(saved));
    EXPECT_EQ(std::get<fs::path>(saved), folder / name);
  }
  // Every picture whole under its own name; no temporary file left behind.
  EXPECT_EQ(files(), (std::set<std::string>{"quorven-20231114-221320.png", "quorven-20231114-221320-2.png",
                                            "quorven-20231114-221320-3.png", "quorven-20231114-221320-4.png"}));
  // Read back only after the last save, so that a later picture written over an earlier one would
  // show.
  for (const auto& [picture, name] : shots) {
    const auto read = engine::read_png(folder / name);
    ASSERT_TRUE(std::holds_alternative<engine::Image>(read)) << name;
    EXPECT_EQ(std::get<engine::Image>(read).rgba, picture.rgba) << name;
  }
  std::ifstream theirs(folder / "quorven-20231114-221320-3.png");
  std::string content;
  std::getline(theirs, content);
  EXPECT_EQ(content, "not ours");
}

TEST_F(Screenshots, AFolderThatCannotTakeTheFileGivesAReasonAndLeavesNothing) {
  // This subfolder was never made, and saving must not create it.
  const auto saved = platform::save_screenshot(folder / "gone", plain(1, 2, 3), 0);
  ASSERT_TRUE(std::holds_alternative<Diagnostic>(saved));
  EXPECT_FALSE(std::get<Diagnostic>(saved).message.empty());
  EXPECT_FALSE(fs::exists(folder / "gone"));
  EXPECT_TRUE(files().empty());
}

using BackBuffer = gltest::GlTest;

TEST_F(BackBuffer, ReadTopRowFirstAndOpaque) {
  // World (-40, 24) is pixel (-40 + 64, 48 - 24) = (24, 24) and (40, -24) is (104, 72). The other
  // two points compared below, the centre and the bottom left corner, show the background.
  camera(0.0f, 0.0f);
  // Red in the upper left quarter, the half-transparent white picture (7)
  // lower right.
  tilemap(engine::Vec3{-40.0f, 24.0f, 0.0f}, 1, 1, {{0, 0, 0}});
  tilemap(engine::Vec3{40.0f, -24.0f, 0.0f}, 1, 1, {{0, 0, 7}});
  frame();
  const engine::Image image = platform::read_back_buffer(width, height);
  ASSERT_EQ(image.width, static_cast<std::uint32_t>(width));
  ASSERT_EQ(image.height, static_cast<std::uint32_t>(height));
  const auto at = [&](int x, int y) {
    const std::uint8_t* p = &image.rgba[(static_cast<std::size_t>(y) * width + x) * 4];
    return Rgba{p[0], p[1], p[2], p[3]};
  };
  for (const auto& [x, y] : {std::pair{24, 24}, std::pair{104, 72}, std::pair{64, 48}, std::pair{0, 95}}) {
    EXPECT_TRUE(near(at(x, y), pixel(x, y))) << x << "," << y;
    EXPECT_EQ(at(x, y)[3], 255) << x << "," << y;
  }
  // The loop would also pass if both readings were upside down. This pins the red to the top:
  // flipped, it would lie around row 95 - 24 = 71.
  EXPECT_TRUE(near(at(24, 24), Rgba{255, 0, 0, 255}));
}

}  // namespace
