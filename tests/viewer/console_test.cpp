// The console contract: whatever a session does, every line the viewer writes
// on standard output has one of the four forms a reader of the console relies
// on. Standard output is captured at the file descriptor, so a stray print
// from anywhere fails here, not only lines sent through the console sink.
#include "viewer/console.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "builds/placement.h"
#include "engine/headless.h"
#include "engine/input.h"
#include "placement_support.h"
#include "viewer.h"

namespace {

using namespace quorven_test;
using namespace placement_test;
using engine::key_down;
using engine::key_up;
namespace keys = engine::keys;

const std::regex console_forms[] = {
    std::regex(R"(Camera props changed, despawning all chunks and removing user builds)"),
    std::regex(R"(user asset at [0-9a-f]{8},[0-9a-f]{8}\?)"),
    std::regex(R"(Found an asset for [0-9a-f]{8},[0-9a-f]{8},)"),
    std::regex(R"(No asset at [0-9a-f]{8},[0-9a-f]{8},)"),
};

std::vector<std::string> lines_not_in_contract(const std::string& out) {
  std::vector<std::string> strays;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    bool known = false;
    for (const std::regex& form : console_forms) known = known || std::regex_match(line, form);
    if (!known) strays.push_back(line);
  }
  if (!out.empty() && out.back() != '\n') strays.push_back("(output ends without a line break)");
  return strays;
}

// Frames until the asset server has read every requested file and the
// requests are resolved.
void settle(Viewer& v) {
  for (int i = 0; i < 4; ++i) {
    v.app.assets().wait_idle();
    v.runner.frame(frame_time);
  }
}

enum class FileKind { Valid, Missing, Unparsable, WrongTileCount };

struct Session {
  const char* name;
  FileKind file;
};

class ConsoleContract : public testing::TestWithParam<Session> {};

TEST_P(ConsoleContract, EveryStandardOutputLineHasAKnownForm) {
  const Session& s = GetParam();
  const WindowChunk target = user_build_chunks().front();
  Viewer v;
  const std::filesystem::path file = v.assets.path() / user_build_path(target.origin);
  std::vector<std::string> rows = staircase_picture();
  switch (s.file) {
    case FileKind::Valid: write_file(file, user_build_file(rows)); break;
    case FileKind::Missing: break;
    case FileKind::Unparsable: write_file(file, "UserBuildData(tiles: \"unterminated"); break;
    case FileKind::WrongTileCount:
      rows.pop_back();
      write_file(file, user_build_file(rows));
      break;
  }

  const Output o = capture([&] {
    v.runner.startup();
    v.runner.frame(frame_time);
    settle(v);
    // Pan far enough to stream new chunks, back, then jump with Shift held.
    v.runner.frame(0.13f, {key_down(keys::d)});
    v.runner.frame(0.13f, {key_up(keys::d), key_down(keys::a)});
    v.runner.frame(frame_time, {key_up(keys::a)});
    settle(v);
    v.runner.frame(frame_time, {key_down(keys::left_shift), key_down(keys::i)});
    v.runner.frame(frame_time, {key_up(keys::i), key_up(keys::left_shift)});
    settle(v);
  });

  EXPECT_EQ(lines_not_in_contract(o.out), std::vector<std::string>{}) << o.out;
  // The session met each kind of line it was meant to.
  EXPECT_EQ(count_lines(o.out, request_line(target.origin)), 1) << o.out;
  EXPECT_EQ(count_lines(o.out, found_line(target.origin)), s.file == FileKind::Valid ? 1 : 0);
  EXPECT_EQ(count_lines(o.out, no_asset_line(target.origin)), s.file == FileKind::Valid ? 0 : 1);
  EXPECT_GE(count_lines(o.out, "Camera props changed, despawning all chunks and removing user builds"), 1);
}

INSTANTIATE_TEST_SUITE_P(Sessions, ConsoleContract,
                         testing::Values(Session{"valid", FileKind::Valid}, Session{"missing", FileKind::Missing},
                                         Session{"unparsable", FileKind::Unparsable},
                                         Session{"wrong_tile_count", FileKind::WrongTileCount}),
                         [](const testing::TestParamInfo<Session>& info) { return std::string(info.param.name); });

TEST(ConsoleSink, TakesTheLinesWhileSetAndGivesThemBackToStandardOutput) {
  Viewer v;
  std::vector<std::string> taken;
  const ConsoleSink before = set_console_sink([&](std::string_view line) { taken.emplace_back(line); });
  const Output o = capture([&] {
    v.runner.startup();
    v.runner.frame(frame_time);
  });
  set_console_sink(before);
  EXPECT_EQ(o.out, "");
  ASSERT_FALSE(taken.empty());
  EXPECT_EQ(taken.front(), "Camera props changed, despawning all chunks and removing user builds");
  const Output after = capture([&] { v.runner.frame(frame_time); });
  EXPECT_NE(after.out.find("user asset at "), std::string::npos) << after.out;
}

}  // namespace
