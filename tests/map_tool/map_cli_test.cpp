/*
 * Tests the number parser, the chunk verb and the built quorven-map binary. Most cases call the
 * verb in process, with string streams in place of the two outputs, and compare the text with what
 * generate_chunk returns for the same tile. The binary is then run through the shell and must
 * print the same text and give the expected exit status.
 */
#include "map_cli.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "args.h"
#include "verbs.h"
#include "world/generate.h"

namespace {

using map_cli::lines;
using map_cli::Result;
using map_cli::run;
using map_cli::run_binary;

}  // namespace

// Only plain decimal digits that fit in 32 bits are accepted. Leading zeros do not mean octal, so
// "00012" is 12, and 4294967296 gives no value where wrapping would give 0.
TEST(MapArgs, UnsignedNumbersAreStrict) {
  struct Case {
    const char* text;
    std::optional<std::uint32_t> expected;
  } cases[] = {
      {"0", 0u},
      {"4294967295", 4294967295u},
      {"00012", 12u},
      {"4294967296", std::nullopt},
      {"-1", std::nullopt},
      {"+1", std::nullopt},
      {"", std::nullopt},
      {"12a", std::nullopt},
      {" 1", std::nullopt},
      {"0x10", std::nullopt},
      {"1e3", std::nullopt},
      {"99999999999999999999999", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_u32(c.text), c.expected) << '"' << c.text << '"';
}

TEST(MapChunk, PrintsTheKindThenSixteenRowsTopFirst) {
  const std::uint32_t ox = 1073741824u, oy = 2161115136u;
  const Result r = run({"chunk", "1073741824", "2161115136"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const auto l = lines(r.out);
  ASSERT_EQ(l.size(), 17u);
  const GeneratedChunk chunk = generate_chunk(ox, oy);
  EXPECT_EQ(l[0], chunk_kind_name(chunk.kind));
  for (std::uint32_t k = 0; k < 16; ++k) {
    std::string expected;
    for (std::uint32_t i = 0; i < 16; ++i) {
      if (i > 0) expected += ' ';
      // Rows are printed from the top, so output row k shows y = 15 - k: the first shows y 15 and
      // the last y 0.
      expected += std::to_string(chunk.source->at_rel(i, 15 - k));
    }
    EXPECT_EQ(l[1 + k], expected) << "row " << 15 - k;
  }
}

TEST(MapChunk, PointsOfInterestPrintTheirRoom) {
  // Scan the start area for a point of interest and check its printed rows.
  for (std::uint32_t k = 0; k < 4096; ++k) {
    // k walks a 64 x 64 square of chunks row by row; k = 65 is chunk (1, 1), at tile (1073741840,
    // 2161115152).
    const std::uint32_t ox = 1073741824u + 16 * (k % 64), oy = 2161115136u + 16 * (k / 64);
    if (generate_chunk(ox, oy).kind != ChunkKind::Poi) continue;
    const auto l = lines(run({"chunk", std::to_string(ox), std::to_string(oy)}).out);
    ASSERT_EQ(l.size(), 17u);
    EXPECT_EQ(l[0], "Poi");
    EXPECT_EQ(l[1], "1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1");                   // row 15: air
    EXPECT_EQ(l[11], "55 55 55 55 55 55 55 55 55 55 55 55 55 55 55 55");  // row 5: the floor
    return;
  }
  FAIL() << "no point of interest in the scanned area";
}

TEST(MapChunk, BadArgumentsPrintTheUsageAndExit2) {
  const std::vector<std::vector<std::string_view>> cases = {
      {"chunk"},
      {"chunk", "5"},
      {"chunk", "5", "x"},
      {"chunk", "-1", "5"},
      {"chunk", "5", "4294967296"},
      {"chunk", "1", "2", "3"},
  };
  for (const auto& args : cases) {
    const Result r = run(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "usage: quorven-map chunk OX OY\n");
  }
  // With no verb or an unknown one, the chunk usage needs only to appear somewhere in the error
  // text, not to be all of it.
  for (const auto& args : std::vector<std::vector<std::string_view>>{{}, {"nosuchverb", "1", "2"}}) {
    const Result r = run(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("quorven-map chunk OX OY"), std::string::npos) << r.err;
  }
}

TEST(MapChunk, UnwritableOutputIsAFailure) {
  std::ostringstream out, err;
  // A stream with badbit set refuses all output, which stands for a full disk or a closed pipe.
  // The status is 1, not the 2 of bad arguments.
  out.setstate(std::ios::badbit);
  const std::vector<std::string_view> args = {"chunk", "1", "2"};
  EXPECT_EQ(run_map(args, out, err), 1);
  EXPECT_NE(err.str().find("could not write"), std::string::npos);
}

TEST(MapBinary, RunsTheChunkVerbAndRejectsBadArguments) {
  const auto [status, output, unused_err] = run_binary("chunk 0 4294967295");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(output, run({"chunk", "0", "4294967295"}).out);
  // Column 0 has scale 0: all seam, which is solid.
  EXPECT_EQ(lines(output).at(0), "Solid");
  // The usage goes to standard error, so the command redirects it into the pipe that run_binary
  // reads.
  for (const char* bad : {"chunk 1", "chunk 1 two", "chunk 4294967296 0", "", "nosuchverb"}) {
    const auto [bad_status, bad_output, unused_bad_err] = run_binary(std::string(bad) + " 2>&1");
    EXPECT_EQ(bad_status, 2) << bad;
    // Searching backwards from position 0 can match only at the start, so this checks the
    // beginning of the output.
    EXPECT_EQ(bad_output.rfind("usage: quorven-map", 0), 0u) << bad;
  }
}
