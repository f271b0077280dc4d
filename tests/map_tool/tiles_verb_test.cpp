/*
 * Runs the tiles and serve verbs, in process through map_cli::run or as the built binary, and
 * checks the files and messages they give. The tile cases rest on two references: a single run's
 * folder, against which three parallel shares are compared byte for byte, and MapTiler called
 * directly, whose pixels the written tiles must equal. words() builds the command for the first of
 * these, so the whole run and the shares cover the same region. One serve case works with a live
 * child process through a pipe, its port and a signal.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "engine/loaders.h"
#include "map_cli.h"
#include "map_support.h"
#include "maps/build_index.h"
#include "maps/map_tile.h"
#include "viewer.h"

namespace {

using namespace map_render_test;
using quorven_test::TempDir;

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every file under a folder by its relative path, with its bytes.
std::map<std::string, std::string> tree(const std::filesystem::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) files[std::filesystem::relative(entry.path(), folder).string()] = read_file(entry);
  }
  return files;
}

// The viewer's camera anchor (0x40000000, 0x80d00000), where the page opens
// when the export holds it.
const std::string start_place = "\"start\":{\"z\":28,\"x\":1073741824,\"y\":2161115136}";

// Starts 8 chunks left of and 4 below the camera anchor, 128 and 64 world tiles, so the anchor
// lies inside a region of 20 x 6 chunks.
std::string words(const std::string& out, const std::string& more = "") {
  return "tiles " + std::to_string(0x40000000u - 8 * 16) + " " + std::to_string(0x80d00000u - 4 * 16) +
         " 20 6 --zoom 21-28 --out " + out + " --assets " + source_assets().string() + more;
}

// The region spans two tiles of zoom 24 across and two down, so every zoom
// has tiles on both sides of a boundary.
TEST(TilesVerb, ThreeSharesInParallelWriteExactlyWhatOneRunWrites) {
  TempDir dir;
  const std::string whole = (dir.path() / "whole").string(), shared = (dir.path() / "shared").string();
  const auto one = map_cli::run_binary(words(whole) + " 2>&1");
  ASSERT_EQ(one.status, 0) << one.out;

  // All three are started before the first is waited for, so they write into the same folder at
  // the same time.
  std::vector<FILE*> shares;
  for (int i = 0; i < 3; ++i) {
    const std::string command =
        std::string(QUORVEN_MAP_BINARY) + " " + words(shared, " --shard " + std::to_string(i) + "/3") + " 2>&1";
    shares.push_back(popen(command.c_str(), "r"));
  }
  // Reading to the end lets a share finish before its pipe is closed; closed early, the pipe could
  // end the share with SIGPIPE.
  for (FILE* pipe : shares) {
    char buffer[4096];
    while (fread(buffer, 1, sizeof buffer, pipe) > 0) {
    }
    const int status = pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const auto expected = tree(whole), got = tree(shared);
  EXPECT_EQ(got.size(), expected.size());
  for (const auto& [name, bytes] : expected) {
    const auto found = got.find(name);
    if (found == got.end()) {
      ADD_FAILURE() << "no " << name << " among the shares' files";
    } else {
      EXPECT_TRUE(found->second == bytes) << name;
    }
  }

  // What one run wrote: every covering tile of every zoom (hand-counted from
  // the region's world tile edges), the page, the library and the facts.
  std::map<std::string, int> per_zoom;
  for (const auto& [name, bytes] : expected) {
    // The part before the first slash is the zoom or folder; a file at the top such as index.html
    // counts under its own name. Names with a leading dot are left out of the count but were
    // compared above.
    if (!name.starts_with(".")) ++per_zoom[name.substr(0, name.find('/'))];
    EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
  }
  // Columns 0x3fffff80 .. 0x4000003f and rows 0x80cfffc0 .. 0x80d0001f.
  EXPECT_EQ(per_zoom["28"], 20 * 6);
  EXPECT_EQ(per_zoom["27"], 10 * 3);
  EXPECT_EQ(per_zoom["26"], 5 * 2);  // x 0x3fffff80 / 64 .. 0x4000003f / 64: 5 columns; y: 2 rows
  // 0x40000000 and 0x80d00000 are multiples of 256 and of 2048, the sides of a tile at zooms 24
  // and 21. The region straddles both lines, so it takes two columns and two rows at either zoom.
  EXPECT_EQ(per_zoom["24"], 2 * 2);
  EXPECT_EQ(per_zoom["21"], 2 * 2);
  EXPECT_EQ(per_zoom["facts"], 4);
  EXPECT_TRUE(expected.contains("index.html"));
  // The region holds the viewer's start place away from its corners and
  // centre, and the page opens there, at zoom 28.
  EXPECT_NE(expected.at("index.html").find(start_place), std::string::npos) << "the page opens elsewhere";
  EXPECT_TRUE(expected.contains("leaflet/leaflet.js"));
  EXPECT_TRUE(expected.contains("leaflet/images/layers.png"));
}

TEST(TilesVerb, TilesAreThePyramidsAndThePageKnowsTheRegion) {
  TempDir dir;
  const auto r = map_cli::run({"tiles", "1073741824", "2161115136", "2", "1", "--zoom", "28", "--out",
                               dir.path().string(), "--assets", source_assets().string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("wrote 3 files for zooms 28 to 28"), std::string::npos) << r.out;
  // The two chunks from the start: zoom-28 x 0x4000000 and 0x4000001, y (2^32 - 0x80d00010) / 16.
  const MapTiler tiler(source_atlas());
  const auto builds = BuildIndex::read(source_assets());
  for (const std::uint32_t x : {67108864u, 67108865u}) {
    // World y grows upward while tile rows count down from the top of the world, so the row comes
    // from the chunk's upper edge: (2^32 - 0x80d00010) / 16 = 133365759.
    const auto path = dir.path() / "28" / std::to_string(x) / "133365759.png";
    ASSERT_TRUE(std::filesystem::exists(path)) << path;
    const auto decoded = engine::read_png(path);
    ASSERT_TRUE(std::holds_alternative<engine::Image>(decoded));
    EXPECT_TRUE(std::get<engine::Image>(decoded).rgba == tiler.make({28, x, 133365759}, *builds).rgba);
  }
  const std::string page = read_file(dir.path() / "index.html");
  EXPECT_NE(page.find("\"tileUrl\":\"{z}/{x}/{y}.png\""), std::string::npos);
  EXPECT_NE(page.find(start_place), std::string::npos) << "the start place is the region's corner";
  EXPECT_NE(page.find("\"region\":{\"left\":1073741824,\"bottom\":2161115136,\"width\":32,\"height\":16}"),
            std::string::npos);
}

TEST(TilesVerb, BadArgumentsExitWithStatusTwoAndSayWhy) {
  TempDir dir;
  const std::string out = dir.path().string();
  const std::string assets = source_assets().string();
  struct Case {
    std::vector<std::string> words;
    std::string says;
  };
  // Share numbers start at 0, so 3/3 is one too many. In the last row 268435456 chunks of 16 tiles
  // are 2^32, the whole world; zoom 28 alone would need 2^56 tiles, and the verb has to refuse
  // before it starts writing.
  const Case cases[] = {
      {{"tiles", "0", "0", "1", "1", "--out", out}, "--zoom A-B is required"},
      {{"tiles", "0", "0", "1", "1", "--zoom", "20-28"}, "--out DIR is required"},
      {{"tiles", "0", "0", "1", "--zoom", "28", "--out", out}, "expected the four numbers"},
      {{"tiles", "0", "0", "0", "1", "--zoom", "28", "--out", out}, "at least 1 chunk"},
      {{"tiles", "-1", "0", "1", "1", "--zoom", "28", "--out", out}, "OX must be a whole number"},
      {{"tiles", "4294967280", "0", "2", "1", "--zoom", "28", "--out", out}, "leaves the world"},
      {{"tiles", "0", "0", "1", "1", "--zoom", "28-20", "--out", out}, "--zoom must be"},
      {{"tiles", "0", "0", "1", "1", "--zoom", "20-29", "--out", out}, "--zoom must be"},
      {{"tiles", "0", "0", "1", "1", "--zoom", "x", "--out", out}, "--zoom must be"},
      {{"tiles", "0", "0", "1", "1", "--zoom", "28", "--out", out, "--shard", "3/3"}, "--shard must be"},
      {{"tiles", "0", "0", "1", "1", "--zoom", "28", "--out", out, "--shard", "1/0"}, "--shard must be"},
      {{"tiles", "0", "0", "1", "1", "--zoom", "28", "--out", out, "--shard", "1"}, "--shard must be"},
      {{"tiles", "0", "0", "1", "1", "--zoom", "28", "--out", out, "--tile-px", "4"}, "unknown option --tile-px"},
      {{"tiles", "0", "0", "1", "1", "--zoom", "28", "--zoom", "27", "--out", out}, "given twice"},
      {{"tiles", "0", "0", "1", "1", "--zoom", "28", "--out", out, "--assets", out + "/none"}, "no assets folder"},
      {{"tiles", "0", "0", "268435456", "268435456", "--zoom", "0-28", "--out", out}, "more than 1000000000"},
  };
  for (const Case& c : cases) {
    std::vector<std::string_view> views(c.words.begin(), c.words.end());
    const auto r = map_cli::run(views);
    EXPECT_EQ(r.status, 2) << c.says;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// The server as users start it: a taken port is an error, and SIGTERM stops it cleanly.
TEST(ServeVerb, ATakenPortIsStatusTwoAndSigtermStopsCleanly) {
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t child = fork();
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    // Port 0 has the system pick a free one, which the server then prints in its first line.
    execl(QUORVEN_MAP_BINARY, QUORVEN_MAP_BINARY, "serve", "--port", "0", "--assets", source_assets().c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  // With the parent's copy of the write end closed, the read loop below sees the end of the pipe
  // if the child dies without printing a line.
  close(out[1]);
  std::string line;
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
  const std::size_t colon = line.rfind(':');
  ASSERT_NE(colon, std::string::npos) << line;
  const std::string port = line.substr(colon + 1, line.find('/', colon) - colon - 1);
  EXPECT_TRUE(line.starts_with("serving the map at http://127.0.0.1:")) << line;

  const auto taken = map_cli::run_binary("serve --port " + port + " --assets " + source_assets().string() + " 2>&1");
  EXPECT_EQ(taken.status, 2);
  EXPECT_EQ(taken.out, "quorven-map serve: port " + port + " on 127.0.0.1 is in use; choose another with --port N\n");

  kill(child, SIGTERM);
  int status = 0;
  waitpid(child, &status, 0);
  // Closed only after the server has ended, so that anything it prints while stopping does not
  // meet a broken pipe.
  close(out[0]);
  // SIGTERM must lead to a normal exit with 0, not to death by the signal.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(ServeVerb, BadArgumentsExitWithStatusTwo) {
  // Each list has to fail before the server starts, because run() works in this process and a
  // server that came up would block the test. 65536 is one above the highest port.
  for (const std::vector<std::string_view>& words : std::vector<std::vector<std::string_view>>{
           {"serve", "--port", "65536"},
           {"serve", "--port", "http"},
           {"serve", "--threads", "0"},
           {"serve", "--queue", "0"},
           {"serve", "--max-connections", "0"},
           {"serve", "--header-timeout", "0"},
           {"serve", "--idle-timeout", "soon"},
           {"serve", "--max-header-kib", "1025"},
           {"serve", "--bind"},
           {"serve", "now"},
           {"serve", "--assets", "/nonexistent/assets"},
       }) {
    const auto r = map_cli::run(words);
    EXPECT_EQ(r.status, 2) << words.back();
    EXPECT_NE(r.err.find("quorven-map serve: "), std::string::npos) << r.err;
  }
}

}  // namespace
