// The watcher of an assets folder's "builds/", on a real folder: which files
// it reports, once per burst, and what happens when folders come and go.
#include "engine/builds_watcher.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using engine::BuildsChanges;
using engine::BuildsWatcher;
using namespace std::chrono_literals;

constexpr auto quiet = 40ms;

// Files named "<n>.f" in folders named "<m>" count, as key 1000 m + n.
std::optional<std::uint64_t> test_key(std::string_view folder, std::string_view file) {
  if (!file.ends_with(".f")) return std::nullopt;
  const auto number = [](std::string_view text) -> std::optional<std::uint64_t> {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
  };
  const auto m = number(folder);
  const auto n = number(file.substr(0, file.size() - 2));
  if (!m || !n) return std::nullopt;
  return *m * 1000 + *n;
}

void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

// Opened for writing and closed, as quickly as the system allows: one notice.
void touch(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << path;
  ::close(fd);
}

class Watch : public ::testing::Test {
 protected:
  void SetUp() override {
    assets = fs::temp_directory_path() / ("quorven-watch-" + std::to_string(::getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(assets);
    fs::create_directories(assets / "builds");
  }
  void TearDown() override { fs::remove_all(assets); }

  fs::path file(int column, int n) const {
    return assets / "builds" / std::to_string(column) / (std::to_string(n) + ".f");
  }

  // Every notice so far, taken as if the quiet time had passed.
  BuildsChanges settled(BuildsWatcher& watcher) {
    const auto now = BuildsWatcher::Clock::now();
    watcher.collect(now);
    return watcher.take(now + quiet, quiet);
  }

  fs::path assets;
};

std::vector<std::uint64_t> keys(std::initializer_list<std::uint64_t> list) { return list; }

TEST_F(Watch, EachWayOfChangingAFileIsOneChangeOfItsKey) {
  write(file(7, 1), "old");
  write(file(7, 2), "old");
  write(file(7, 3), "old");
  BuildsWatcher watcher(assets, test_key);
  ASSERT_TRUE(watcher.active());
  EXPECT_TRUE(settled(watcher).empty()) << "files already there are no change";

  const struct {
    const char* what;
    std::function<void()> change;
    std::vector<std::uint64_t> expected;
  } cases[] = {
      {"created", [&] { write(file(7, 4), "new"); }, keys({7004})},
      {"modified in place", [&] { write(file(7, 1), "edited"); }, keys({7001})},
      {"written aside and renamed over", [&] {
         write(assets / "builds/7/.2.f.swp", "edited");
         fs::rename(assets / "builds/7/.2.f.swp", file(7, 2));
       }, keys({7002})},
      {"deleted", [&] { fs::remove(file(7, 3)); }, keys({7003})},
      {"renamed from one name to another", [&] { fs::rename(file(7, 4), file(7, 5)); }, keys({7004, 7005})},
      {"moved out of the folder", [&] { fs::rename(file(7, 5), assets / "elsewhere.f"); }, keys({7005})},
      {"a new folder with files", [&] {
         write(file(8, 1), "a");
         write(file(8, 2), "b");
       }, keys({8001, 8002})},
      {"a filled folder moved in", [&] {
         write(assets / "ready/1.f", "a");
         write(assets / "ready/9.f", "b");
         fs::rename(assets / "ready", assets / "builds/9");
       }, keys({9001, 9009})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto before = BuildsWatcher::Clock::now();
    c.change();
    watcher.collect(before);
    EXPECT_TRUE(watcher.take(before + quiet - 1ms, quiet).empty()) << "not before the quiet time";
    const BuildsChanges changes = watcher.take(before + quiet, quiet);
    EXPECT_FALSE(changes.everything);
    EXPECT_EQ(changes.keys, c.expected);
    EXPECT_TRUE(settled(watcher).empty()) << "each change is handed over once";
  }
}

TEST_F(Watch, ABurstOfWritesIsOneChangeOnceItIsQuiet) {
  BuildsWatcher watcher(assets, test_key);
  const auto start = BuildsWatcher::Clock::now();
  for (int i = 0; i < 50; ++i) {
    write(file(1, 1), "version " + std::to_string(i));
    watcher.collect(start + i * 10ms);
    // Every write starts the quiet time again.
    EXPECT_TRUE(watcher.take(start + i * 10ms + 5ms, quiet).empty()) << i;
  }
  EXPECT_EQ(watcher.pending(), 1u);
  EXPECT_TRUE(watcher.take(start + 49 * 10ms + quiet - 1ms, quiet).empty());
  EXPECT_EQ(watcher.take(start + 49 * 10ms + quiet, quiet).keys, keys({1001}));
}

TEST_F(Watch, FilesThatDoNotCountAreNoChange) {
  BuildsWatcher watcher(assets, test_key);
  write(assets / "builds/7/1.g", "x");              // another suffix
  write(assets / "builds/7/1.f~", "x");             // an editor's backup
  write(assets / "builds/7/x.f", "x");              // not a number
  write(assets / "builds/seven/1.f", "x");          // a folder that is not a number
  write(assets / "builds/2.f", "x");                // directly in builds/
  write(assets / "builds/7/deeper/1.f", "x");       // a folder too deep
  write(assets / "atlas.f", "x");                   // beside builds/
  fs::create_directories(assets / "builds/7/3.f");  // a folder named like a file
  EXPECT_TRUE(settled(watcher).empty());
  EXPECT_EQ(watcher.pending(), 0u);
}

TEST_F(Watch, TheFolderRemovedAndMadeAgainIsWatchedAgain) {
  write(file(7, 1), "a");
  BuildsWatcher watcher(assets, test_key);
  fs::remove_all(assets / "builds");
  EXPECT_EQ(settled(watcher).keys, keys({7001})) << "each file deleted is told of";
  EXPECT_EQ(watcher.folders(), 1u) << "only the assets folder is left to watch";

  write(file(5, 5), "b");
  EXPECT_EQ(settled(watcher).keys, keys({5005})) << "the folder came back";
  write(file(5, 5), "c");
  write(file(6, 1), "d");
  EXPECT_EQ(settled(watcher).keys, keys({5005, 6001}));

  // Moved away whole and another moved in: notices from the old one's folders
  // must not come under the new one's names.
  fs::rename(assets / "builds", assets / "old");
  EXPECT_TRUE(settled(watcher).everything);
  write(assets / "new/3/3.f", "e");
  write(assets / "new/4/1.f", "e");
  fs::rename(assets / "new", assets / "builds");
  EXPECT_EQ(settled(watcher).keys, keys({3003, 4001}));
  write(assets / "old/5/5.f", "f");
  EXPECT_TRUE(settled(watcher).empty());
  write(file(3, 4), "g");
  EXPECT_EQ(settled(watcher).keys, keys({3004}));

  // A folder moved out of builds/ takes its files along, unnamed.
  fs::rename(assets / "builds/3", assets / "gone");
  EXPECT_TRUE(settled(watcher).everything);
  write(assets / "gone/3.f", "h");
  EXPECT_TRUE(settled(watcher).empty());
}

TEST_F(Watch, NoAssetsFolderOrNoBuildsFolderIsNoError) {
  fs::remove_all(assets / "builds");
  BuildsWatcher watcher(assets, test_key);
  EXPECT_TRUE(settled(watcher).empty());
  write(file(1, 2), "a");
  EXPECT_EQ(settled(watcher).keys, keys({1002}));

  BuildsWatcher nowhere(assets / "missing", test_key);
  EXPECT_TRUE(settled(nowhere).empty());
  EXPECT_EQ(nowhere.folders(), 0u);
}

// Ten thousand files in a burst (an unpacked archive) are ten thousand keys,
// never more than the limit: past it, or past what the system queues, the
// watcher says everything changed and keeps no key.
TEST_F(Watch, ManyThousandsOfNoticesStayWithinTheLimit) {
  BuildsWatcher watcher(assets, test_key, 5000);
  BuildsWatcher unbounded(assets, test_key);
  const auto now = BuildsWatcher::Clock::now();
  for (int i = 0; i < 10000; ++i) {
    if (i % 1000 == 0) fs::create_directories(file(i / 1000, 0).parent_path());
    touch(file(i / 1000, i % 1000));
    if (i % 1000 == 999) {
      watcher.collect(now);
      unbounded.collect(now);
    }
    EXPECT_LE(watcher.pending(), 5000u);
  }
  EXPECT_EQ(unbounded.pending(), 10000u);
  const BuildsChanges all = unbounded.take(now + quiet, quiet);
  ASSERT_EQ(all.keys.size(), 10000u);
  EXPECT_EQ(all.keys.front(), 0u);
  EXPECT_EQ(all.keys.back(), 9999u);
  EXPECT_EQ(watcher.pending(), 0u);
  EXPECT_TRUE(watcher.take(now + quiet, quiet).everything);

  // More notices than the system keeps while nobody reads them.
  for (int i = 0; i < 20000; ++i) touch(file(1, i % 10));
  EXPECT_TRUE(settled(unbounded).everything);
  EXPECT_EQ(unbounded.pending(), 0u);
  // Still watching afterwards.
  write(file(2, 2), "z");
  EXPECT_EQ(settled(unbounded).keys, keys({2002}));
}

TEST(BuildsChanges, AddMergesKeysAndEverythingWins) {
  BuildsChanges a{false, {1, 5, 9}};
  a.add({false, {2, 5, 10}});
  EXPECT_EQ(a.keys, keys({1, 2, 5, 9, 10}));
  EXPECT_TRUE(a.contains(10));
  EXPECT_FALSE(a.contains(3));
  a.add({true, {}});
  EXPECT_TRUE(a.everything);
  EXPECT_TRUE(a.keys.empty());
  EXPECT_TRUE(a.contains(3));
  a.add({false, {4}});
  EXPECT_TRUE(a.everything);
  EXPECT_TRUE(a.keys.empty());
}

}  // namespace
