/*
 * Checks that the facts told about a chunk agree with the world generator, the placement rule and
 * the user build files on disk. Each test reads a BuildIndex from an assets folder, asks
 * chunk_facts about a tile and compares the answer field by field or as JSON. One test uses a
 * temporary folder with a good and a broken drawing, the others the source assets.
 */
#include "web/chunk_facts.h"

#include <gtest/gtest.h>

#include "map_support.h"
#include "viewer.h"
#include "web_support.h"
#include "world/generate.h"

namespace {

using namespace map_render_test;

// Every chunk of a region, told apart the way the viewer does it: the kind
// streaming gives the generated chunk and the placement it decides on.
TEST(ChunkFacts, KindAndPlacementAreTheViewersForEveryChunkOfARegion) {
  const auto builds = BuildIndex::read(source_assets());
  int seen[4] = {};
  for (std::int32_t j = -6; j < 6; ++j) {
    for (std::int32_t i = -10; i < 10; ++i) {
      const WorldTile origin = start_chunk(i, j);
      // The tile asked about lies inside the chunk, not on its corner, so the origin check below
      // shows that it is brought back to the corner.
      const ChunkFacts facts = chunk_facts({origin.x + 7, origin.y + 15}, *builds);
      const GeneratedChunk generated = generate_chunk(origin.x, origin.y);
      EXPECT_EQ(facts.origin, origin);
      EXPECT_EQ(facts.kind, generated.kind);
      EXPECT_EQ(facts.placement, placement_for(generated.kind, origin));
      EXPECT_EQ(facts.path, user_build_path(origin));
      ++seen[static_cast<int>(facts.kind)];
      // Only a chunk placed as a user build has a file to look for; for the others the state must
      // say that nobody asked.
      if (facts.placement != Placement::UserBuild) {
        EXPECT_EQ(facts.file, UserBuildFileState::NotAsked);
      }
    }
  }
  // The region has 20 x 12 = 240 chunks. Without this check the comparisons could pass on a region
  // that lacks a kind altogether.
  for (int kind = 0; kind < 4; ++kind) EXPECT_GT(seen[kind], 0) << "kind " << kind << " never came up";
}

TEST(ChunkFacts, TellPlacedMissingAndRefusedFiles) {
  quorven_test::TempDir assets;
  // Three chunks that ask for a file are needed, one for each outcome: placed, refused and
  // missing.
  const std::vector<WorldTile> asking = user_build_origins({start_chunk(-10, -6), 20, 12});
  ASSERT_GE(asking.size(), 3u);
  write_file(assets.path() / user_build_path(asking[0]),
             user_build_file(std::vector<std::string>(16, "  ##  ##  ##  ##")));
  // One row short: 15 rows of 16 characters make the 240 that the complaint must name.
  write_file(assets.path() / user_build_path(asking[1]),
             user_build_file(std::vector<std::string>(15, "################")));
  const auto builds = BuildIndex::read(assets.path());

  const ChunkFacts placed = chunk_facts(asking[0], *builds);
  EXPECT_EQ(placed.file, UserBuildFileState::Placed);
  const ChunkFacts refused = chunk_facts({asking[1].x + 15, asking[1].y + 3}, *builds);
  EXPECT_EQ(refused.file, UserBuildFileState::Refused);
  EXPECT_NE(refused.complaint.find("expected 256 tile characters, found 240"), std::string::npos) << refused.complaint;
  EXPECT_EQ(chunk_facts(asking[2], *builds).file, UserBuildFileState::Missing);
}

TEST(ChunkFacts, JsonOfTheShippedCottage) {
  const auto builds = BuildIndex::read(source_assets());
  // One tile right of the cottage chunk's corner, three rows up.
  EXPECT_EQ(chunk_facts_json(chunk_facts({0x40000011u, 0x80d00003u}, *builds)),
            R"({"tile":{"x":1073741841,"y":2161115139},"origin":{"x":1073741840,"y":2161115136,)"
            R"("hex":["40000010","80d00000"]},"kind":"poi","kind_words":"point of interest",)"
            R"("placement":"user build","path":"builds/40000010/80d00000.ub.ron","file":"placed","complaint":""})");
  ChunkFacts odd;
  odd.complaint = "line \"1\"\n\\ end";
  EXPECT_NE(chunk_facts_json(odd).find(R"("complaint":"line \"1\"\u000a\\ end")"), std::string::npos);
}

}  // namespace
