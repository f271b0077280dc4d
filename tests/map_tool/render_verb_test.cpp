/*
 * Checks the render verb from its arguments to the finished PNG. The cases that succeed call
 * run_map in process and compare the decoded file with what render() draws directly for the same
 * region, assets and pixels per tile. The cases that need a signal or a file size limit run the
 * built binary in a forked child, so that the test process itself is not touched. The exit status
 * tells the kinds of failure apart: 2 for arguments the verb cannot use, 1 for a write that fails.
 * Listing the output folder afterwards shows whether a temporary file was left behind.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "engine/assets_folder.h"
#include "engine/loaders.h"
#include "map_support.h"
#include "strict_png.h"
#include "verbs.h"
#include "viewer.h"

namespace {

using namespace map_render_test;
using quorven_test::TempDir;

struct Outcome {
  int status;
  std::string out, err;
};

Outcome run(const std::vector<std::string>& words) {
  std::vector<std::string_view> views(words.begin(), words.end());
  std::ostringstream out, err;
  const int status = run_map(views, out, err);
  return {status, out.str(), err.str()};
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The pixels of a PNG file, which a strict reader (one that checks the zlib
// checksum the image library forgives) must read alike.
engine::Image decode_file(const std::filesystem::path& path) {
  const std::string bytes = read_file(path);
  return decode_png_both_ways(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), "file");
}

std::string number(std::uint32_t v) { return std::to_string(v); }

const WorldTile start = start_chunk(-2, -1);

TEST(RenderVerb, WritesTheRegionAsAPng) {
  TempDir dir;
  const std::filesystem::path file = dir.path() / "map.png";
  const Outcome r = run({"render", number(start.x), number(start.y), "3", "2", "--tile-px", "4", "--out", file.string(),
                         "--assets", source_assets().string()});
  ASSERT_EQ(r.status, 0) << r.err;
  // A chunk is 16 tiles across, so 3 x 2 chunks at 4 pixels per tile are 3 * 16 * 4 = 192 by 2 *
  // 16 * 4 = 128 pixels.
  EXPECT_EQ(r.out, "wrote " + file.string() + ": 192 x 128 pixels, 3 x 2 chunks\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"map.png"});
  const engine::Image written = decode_file(file);
  const MapImage expected = render({start, 3, 2}, source_assets(), 4);
  EXPECT_EQ(written.width, expected.image.width);
  EXPECT_EQ(written.height, expected.image.height);
  EXPECT_TRUE(written.rgba == expected.image.rgba);
}

// Without --assets the tool reads the folder the viewer would: assets/ of the
// source tree, one folder above the build folder.
TEST(RenderVerb, DefaultsToTheViewersAssetsFolder) {
  const auto found = engine::find_assets_folder(engine::current_executable(nullptr));
  // Both paths are resolved first, so two spellings of the same folder count as equal. From a
  // build elsewhere the default may lead to other assets or none, and there is nothing to compare.
  if (!found || std::filesystem::weakly_canonical(*found) != std::filesystem::weakly_canonical(source_assets())) {
    GTEST_SKIP() << "the tests are not built inside the source tree";
  }
  TempDir dir;
  const std::filesystem::path file = dir.path() / "map.png";
  const Outcome r =
      run({"render", number(start.x), number(start.y), "6", "4", "--tile-px", "1", "--out", file.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(decode_file(file).rgba == render({start, 6, 4}, source_assets(), 1).image.rgba);
}

TEST(RenderVerb, ReplacesAnExistingFileWhole) {
  TempDir dir;
  const std::filesystem::path file = dir.path() / "map.png";
  write_file(file, std::string(100000, 'x'));
  const Outcome r = run({"render", number(start.x), number(start.y), "1", "1", "--out", file.string(), "--assets",
                         source_assets().string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"map.png"});
  // No --tile-px was given, so the 16 here is the verb's default.
  EXPECT_TRUE(decode_file(file).rgba == render({start, 1, 1}, source_assets(), 16).image.rgba);
}

TEST(RenderVerb, BadArgumentsExitTwoAndWriteNothing) {
  TempDir dir;
  const std::string out = (dir.path() / "map.png").string();
  const std::string kept = (dir.path() / "kept.png").string();
  const std::string x = number(start.x), y = number(start.y);
  // Exists but is empty, so the verb gets past the folder check and fails on atlas.png.
  TempDir no_atlas;
  // The large regions sit just past a limit. 4294967280 is 2^32 - 16, the last chunk's corner, so
  // two chunks from there leave the world. 8388608 chunks at the default 16 pixels per tile are
  // 8388608 * 256 = 2^31 pixels wide, one over 2147483647; 134217728 chunks at 1 pixel per tile
  // reach the same height.
  const struct {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{x, y, "1", "1"}, "--out FILE.png is required"},
      {{x, y, "1", "--out", out}, "expected the four numbers"},
      {{x, y, "1", "1", "2", "--out", out}, "expected the four numbers"},
      {{x, "-16", "1", "1", "--out", out}, "OY must be a whole number"},
      {{x, y, "1x", "1", "--out", out}, "W must be a whole number"},
      {{x, y, "1", "4294967296", "--out", out}, "H must be a whole number"},
      {{x, y, "0", "1", "--out", out}, "at least 1 x 1"},
      {{x, y, "1", "1", "--out"}, "--out needs a value"},
      {{x, y, "1", "1", "--out", out, "--out", kept}, "--out is given twice"},
      {{x, y, "1", "1", "--out", out, "--tile-px", "3"}, "--tile-px must be 16, 8, 4, 2 or 1"},
      {{x, y, "1", "1", "--out", out, "--tile-px", "32"}, "--tile-px must be"},
      {{x, y, "1", "1", "--out", out, "--zoom", "2"}, "unknown option --zoom"},
      {{"4294967280", y, "2", "1", "--out", kept}, "leaves the world"},
      {{x, "4294967280", "1", "2", "--out", kept}, "leaves the world"},
      {{"0", "0", "8388608", "1", "--out", kept}, "at most 2147483647"},
      {{"0", "0", "1", "134217728", "--out", out, "--tile-px", "1"}, "at most 2147483647"},
      {{x, y, "1", "1", "--out", out, "--assets", (dir.path() / "nowhere").string()}, "no assets folder at"},
      {{x, y, "1", "1", "--out", out, "--assets", no_atlas.path().string()}, "atlas.png: cannot be read"},
      {{x, y, "1", "1", "--out", (dir.path() / "missing" / "map.png").string()}, "no folder"},
      {{x, y, "1", "1", "--out", dir.path().string()}, "is a folder"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> words{"render"};
    words.insert(words.end(), c.args.begin(), c.args.end());
    std::string shown;
    for (const std::string& w : c.args) shown += w + " ";
    SCOPED_TRACE(shown);
    // Written anew for each row, since several name it as their output: a rejected run must leave
    // its bytes alone and add no other file.
    write_file(kept, "an earlier map");
    const Outcome r = run(words);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"kept.png"});
    EXPECT_EQ(read_file(kept), "an earlier map");
  }
}

// Interrupting a long export leaves neither the output nor its temporary file.
TEST(RenderVerb, InterruptedExportLeavesNoFile) {
  TempDir dir;
  const std::string out = (dir.path() / "big.png").string();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child must not return into the test runner, so it ends in _exit if execl fails. At 16000 x
  // 16000 pixels the export should still be running when the signal arrives.
  if (child == 0) {
    ::execl(QUORVEN_MAP_BINARY, QUORVEN_MAP_BINARY, "render", "0", "0", "1000", "1000", "--tile-px", "1", "--out",
            out.c_str(), "--assets", QUORVEN_SOURCE_ASSETS, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // The temporary file appears before the drawing starts.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Polling for the file instead of sleeping a fixed time puts the signal in the middle of the
  // export; the deadline keeps a child that never starts from hanging the test.
  while (names_in(dir.path()).empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(names_in(dir.path()).size(), 1u);
  ::kill(child, SIGINT);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // The binary has to clean up and then still die of SIGINT, so that whoever started it sees an
  // interruption and not an ordinary exit.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  EXPECT_TRUE(names_in(dir.path()).empty());
}

// The binary run with a limit on the size of the files it writes, which
// fails its writes as a full disk would; its standard error and exit status.
Outcome run_with_file_limit(const std::vector<std::string>& args, rlim_t limit) {
  // The log has a folder of its own, because the caller checks that the output folder ends up
  // empty.
  TempDir logs;
  const std::string err_file = (logs.path() / "err").string();
  const pid_t child = ::fork();
  if (child == 0) {
    // Past the limit the kernel sends SIGXFSZ, which kills by default. Ignored, it makes the write
    // fail with EFBIG, the "File too large" of the message, and both the limit and the ignored
    // signal carry over through execv.
    const rlimit small{limit, limit};
    ::setrlimit(RLIMIT_FSIZE, &small);
    ::signal(SIGXFSZ, SIG_IGN);
    if (!std::freopen(err_file.c_str(), "w", stderr)) ::_exit(126);
    std::vector<char*> argv{const_cast<char*>(QUORVEN_MAP_BINARY)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(QUORVEN_MAP_BINARY, argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, "", read_file(err_file)};
}

// A write that fails part way (the disk fills up) or cannot start (the
// folder takes no files) says so, exits with 1 and leaves no file behind.
TEST(RenderVerb, WriteFailingPartWayLeavesNoFile) {
  TempDir dir;
  const std::string out = (dir.path() / "map.png").string();
  // The image is 16 * 16 * 16 = 4096 pixels square; its PNG has to exceed the 50000 byte limit, or
  // the write would not fail.
  const Outcome full = run_with_file_limit(
      {"render", number(start.x), number(start.y), "16", "16", "--out", out, "--assets", source_assets().string()},
      50000);
  EXPECT_EQ(full.status, 1);
  EXPECT_NE(full.err.find("quorven-map render: cannot write " + out + " (File too large)"), std::string::npos)
      << full.err;
  EXPECT_TRUE(names_in(dir.path()).empty());
}

TEST(RenderVerb, UnwritableFolderLeavesNoFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "folder permissions do not hold for root";
  TempDir dir;
  const std::string out = (dir.path() / "map.png").string();
  ::chmod(dir.path().c_str(), 0555);
  // Mode 0555 still lets the folder be listed and entered, but no file can be created in it. The
  // mode is put back before the checks so that the folder can be removed.
  const Outcome locked =
      run({"render", number(start.x), number(start.y), "1", "1", "--out", out, "--assets", source_assets().string()});
  ::chmod(dir.path().c_str(), 0755);
  EXPECT_EQ(locked.status, 1);
  EXPECT_NE(locked.err.find("cannot write in " + dir.path().string()), std::string::npos) << locked.err;
  EXPECT_TRUE(names_in(dir.path()).empty());
}

}  // namespace
