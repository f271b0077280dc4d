/*
 * Checks how the program finds its assets folder and how it sets up a folder of the user's own.
 * Each fixture test works in a temporary tree: the base fixture has just an executable path in a
 * build folder, and the derived one adds a shipped assets folder and names a user folder that does
 * not exist yet. The pure path rules are tested on plain strings. Where a call must leave things
 * alone, a snapshot of the tree is taken before and after and the two are compared.
 */
#include "engine/assets_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <variant>

namespace {

namespace fs = std::filesystem;
using engine::find_assets_folder;

// The folder name holds the process id and the test name, so test programs running side by side do
// not share a tree.
class AssetsFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("quorven-assets-folder-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(root / "build");
    exe = root / "build" / "quorven";
    // An empty file is enough, because the tests pass on its path and do not run it.
    std::ofstream(exe) << "";
  }
  void TearDown() override { fs::remove_all(root); }
  fs::path root;
  fs::path exe;
};

TEST_F(AssetsFolder, BesideTheExecutableComesFirstThenTheParentFolder) {
  EXPECT_EQ(find_assets_folder(exe), std::nullopt);

  fs::create_directories(root / "assets");
  EXPECT_EQ(find_assets_folder(exe), root / "assets");

  // Both folders exist from here on, so this result shows the order of the search and not merely
  // what is present.
  fs::create_directories(root / "build" / "assets");
  EXPECT_EQ(find_assets_folder(exe), root / "build" / "assets");
}

TEST_F(AssetsFolder, AFileNamedAssetsIsNotAFolder) {
  // The first place searched has an entry of the right name but the wrong kind. The search must go
  // on to the parent folder instead of stopping or returning the file.
  std::ofstream(root / "build" / "assets") << "";
  fs::create_directories(root / "assets");
  EXPECT_EQ(find_assets_folder(exe), root / "assets");
}

TEST_F(AssetsFolder, ARelativeExecutablePathIsTakenFromTheWorkingFolder) {
  fs::create_directories(root / "assets");
  // The working folder belongs to the whole process. It is put back before the check, so a failure
  // cannot leave later tests, or the removal of this tree, inside it.
  const fs::path before = fs::current_path();
  fs::current_path(root);
  const auto found = find_assets_folder("build/quorven");
  fs::current_path(before);
  EXPECT_EQ(found, root / "assets");
}

TEST_F(AssetsFolder, TheMissingMessageNamesEveryPlaceTried) {
  // With the executable at build/quorven, the three places are build/assets, assets one level up,
  // and share/quorven/assets beside the build folder.
  const std::string message = engine::assets_folder_missing_message(exe);
  EXPECT_NE(message.find((root / "build" / "assets").string()), std::string::npos) << message;
  EXPECT_NE(message.find((root / "assets").string()), std::string::npos) << message;
  EXPECT_NE(message.find((root / "share" / "quorven" / "assets").string()), std::string::npos) << message;
}

TEST(CurrentExecutable, IsThisTestProgram) {
  // The result must not be built from the argument: its last part is the name of the test binary,
  // so renaming that binary means changing this check.
  const fs::path self = engine::current_executable("ignored");
  EXPECT_EQ(self.filename(), "quorven-engine-tests");
  EXPECT_TRUE(self.is_absolute());
}

TEST(ShippedAssetsFolder, IsShareQuorvenAssetsBesideTheBinFolder) {
  // The program name and its folder are both dropped before share/quorven/assets is added, so
  // /usr/bin/quorven leads to /usr. The second path shows that a prefix in front of usr is kept
  // and that the program's name plays no part.
  EXPECT_EQ(engine::shipped_assets_folder("/usr/bin/quorven"), fs::path("/usr/share/quorven/assets"));
  EXPECT_EQ(engine::shipped_assets_folder("/tmp/root/usr/bin/quorven-map"), fs::path("/tmp/root/usr/share/quorven/assets"));
}

TEST(UserAssetsFolder, FollowsTheXdgDataHomeRules) {
  struct Case {
    const char* xdg_data_home;
    const char* home;
    // An XDG value that is unset, empty or relative falls back to the home folder, and a home that
    // is missing or relative gives no folder at all.
    std::optional<fs::path> expected;
  };
  const Case cases[] = {
      {"/data", "/home/ann", fs::path("/data/quorven/assets")},
      {"/data/", "/home/ann", fs::path("/data/quorven/assets")},
      {nullptr, "/home/ann", fs::path("/home/ann/.local/share/quorven/assets")},
      {"", "/home/ann", fs::path("/home/ann/.local/share/quorven/assets")},
      {"relative/data", "/home/ann", fs::path("/home/ann/.local/share/quorven/assets")},
      {"/data", nullptr, fs::path("/data/quorven/assets")},
      {nullptr, nullptr, std::nullopt},
      {"", "relative-home", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(engine::user_assets_folder(c.xdg_data_home, c.home), c.expected)
        << (c.xdg_data_home ? c.xdg_data_home : "(unset)") << " / " << (c.home ? c.home : "(unset)");
  }
}

// What a folder holds, to compare before and after: each entry's kind, a
// link's target, a file's bytes and time of last change.
std::map<fs::path, std::string> snapshot(const fs::path& folder) {
  // Keyed by path and kept sorted, so two snapshots compare equal whatever order the folder is
  // listed in.
  std::map<fs::path, std::string> entries;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    std::ostringstream text;
    // Does not follow links, and the link test comes first. Otherwise a link to a file would be
    // recorded as that file, and a link replaced by a copy would go unnoticed.
    const fs::file_status status = entry.symlink_status();
    if (fs::is_symlink(status)) {
      text << "link to " << fs::read_symlink(entry.path()).string();
    } else if (fs::is_directory(status)) {
      text << "folder";
    } else {
      text << "file " << std::ifstream(entry.path()).rdbuf() << " @"
           << fs::last_write_time(entry.path()).time_since_epoch().count();
    }
    entries[entry.path().lexically_relative(folder)] = text.str();
  }
  return entries;
}

std::string read_text(const fs::path& file) {
  std::ostringstream text;
  text << std::ifstream(file).rdbuf();
  return text.str();
}

class UserAssets : public AssetsFolder {
 protected:
  void SetUp() override {
    // Must run first: it sets root, from which the paths below are made.
    AssetsFolder::SetUp();
    shipped = root / "share" / "quorven" / "assets";
    fs::create_directories(shipped / "builds" / "40000010");
    fs::create_directories(shipped / "fonts");
    std::ofstream(shipped / "atlas.png") << "atlas";
    std::ofstream(shipped / "fonts" / "mono.ttf") << "font";
    std::ofstream(shipped / "builds" / "40000010" / "80d00000.ub.ron") << "cottage";
    // Named but not created, so the first call in a test meets the first-use case.
    user = root / "data" / "quorven" / "assets";
  }
  fs::path made() {
    // On failure the message is recorded and an empty path returned, so the caller's comparison
    // fails with a reason instead of the variant throwing.
    auto result = engine::make_user_assets_folder(shipped, user);
    if (const auto* error = std::get_if<Diagnostic>(&result)) ADD_FAILURE() << error->message;
    return std::holds_alternative<fs::path>(result) ? std::get<fs::path>(result) : fs::path();
  }
  fs::path shipped;
  fs::path user;
};

TEST_F(UserAssets, FirstUseLinksThePicturesAndCopiesTheUserBuilds) {
  EXPECT_EQ(made(), user);
  EXPECT_EQ(fs::read_symlink(user / "atlas.png"), shipped / "atlas.png");
  EXPECT_EQ(fs::read_symlink(user / "fonts" / "mono.ttf"), shipped / "fonts" / "mono.ttf");
  const fs::path build = user / "builds" / "40000010" / "80d00000.ub.ron";
  // Looks at the entry itself. Following links would also accept a link to the shipped build, and
  // the user's edits would then go into the installed file.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(build)));
  EXPECT_EQ(read_text(build), "cottage");
  // Nothing but the folder itself is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(user.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(UserAssets, ASecondUseChangesNothing) {
  made();
  const auto before = snapshot(user);
  EXPECT_EQ(made(), user);
  // The snapshot holds times of change as well, so a build copied again with the same bytes counts
  // as a change.
  EXPECT_EQ(snapshot(user), before);
}

TEST_F(UserAssets, TheUsersFilesAreKeptAndADeletedExampleStaysDeleted) {
  made();
  std::ofstream(user / "builds" / "40000010" / "80d00000.ub.ron") << "my own cottage";
  fs::remove(user / "fonts" / "mono.ttf");
  // The link has to go before the file is written: opening it for output would follow it and
  // overwrite the shipped atlas.
  fs::remove(user / "atlas.png");
  std::ofstream(user / "atlas.png") << "my atlas";
  // Shipped after the first use, so it stands for an example added by a later install.
  fs::create_directories(shipped / "builds" / "40000020");
  std::ofstream(shipped / "builds" / "40000020" / "80d00000.ub.ron") << "new example";
  fs::remove_all(user / "builds" / "40000010");
  fs::create_directories(user / "builds" / "40000010");
  std::ofstream(user / "builds" / "40000010" / "80cffff0.ub.ron") << "mine";

  made();
  EXPECT_EQ(read_text(user / "atlas.png"), "my atlas");
  // Builds are copied on first use alone. Copying whatever is missing on later runs would bring
  // back examples the user has deleted, whereas pictures are linked again when they are missing.
  EXPECT_FALSE(fs::exists(user / "builds" / "40000010" / "80d00000.ub.ron"));
  EXPECT_EQ(read_text(user / "builds" / "40000010" / "80cffff0.ub.ron"), "mine");
  EXPECT_FALSE(fs::exists(user / "builds" / "40000020"));
  // A shipped picture the folder lacks is linked again.
  EXPECT_EQ(fs::read_symlink(user / "fonts" / "mono.ttf"), shipped / "fonts" / "mono.ttf");
}

TEST_F(UserAssets, WhatCannotBeMadeIsSaidAndNothingIsLeft) {
  // arrange spoils one part of a fresh tree, and expected is a piece of the message that must
  // follow.
  struct Case {
    std::string name;
    std::function<void()> arrange;
    std::string expected;
  };
  const Case cases[] = {
      {"no shipped folder", [&] { fs::remove_all(shipped); }, "no installed assets folder at"},
      {"a file where the folder goes", [&] { fs::create_directories(user.parent_path()), std::ofstream(user) << "x"; },
       "is not a folder"},
      {"a file where its parent goes",
       [&] { fs::create_directories(user.parent_path().parent_path()), std::ofstream(user.parent_path()) << "x"; },
       "cannot make"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts over: the user side is cleared of what the last case put there, and SetUp
    // restores the shipped folder that the first case removes.
    fs::remove_all(root / "data");
    SetUp();
    c.arrange();
    // Taken after arrange, so the obstacle itself is part of the expected state. A missing data
    // folder counts as empty, because iterating over it would throw.
    const auto before = fs::exists(root / "data") ? snapshot(root / "data") : std::map<fs::path, std::string>();
    const auto result = engine::make_user_assets_folder(shipped, user);
    ASSERT_TRUE(std::holds_alternative<Diagnostic>(result));
    EXPECT_NE(std::get<Diagnostic>(result).message.find(c.expected), std::string::npos)
        << std::get<Diagnostic>(result).message;
    const auto after = fs::exists(root / "data") ? snapshot(root / "data") : std::map<fs::path, std::string>();
    EXPECT_EQ(after, before);
  }
}

TEST_F(UserAssets, TheBuildTreeComesFirstThenTheUsersFolder) {
  // Installed: bin/quorven beside share/, no assets/ in the tree.
  const fs::path installed = root / "bin" / "quorven";
  // The program file is not needed, just its path: from bin/quorven the shipped folder works out
  // as the share/quorven/assets that SetUp made.
  fs::create_directories(installed.parent_path());
  auto result = engine::program_assets_folder(installed, user);
  ASSERT_TRUE(std::holds_alternative<fs::path>(result)) << std::get<Diagnostic>(result).message;
  EXPECT_EQ(std::get<fs::path>(result), user);
  EXPECT_TRUE(fs::is_symlink(user / "atlas.png"));

  // The shipped folder alone is not enough: without a user folder to set up, the call fails.
  EXPECT_TRUE(std::holds_alternative<Diagnostic>(engine::program_assets_folder(installed, std::nullopt)));

  // The user folder already exists by now, so this shows that assets beside the program's parent
  // folder still win over it.
  fs::create_directories(root / "assets");
  result = engine::program_assets_folder(installed, user);
  ASSERT_TRUE(std::holds_alternative<fs::path>(result));
  EXPECT_EQ(std::get<fs::path>(result), root / "assets");
}

TEST_F(UserAssets, WithNeitherTheMessageNamesEveryPlace) {
  fs::remove_all(shipped);
  const auto result = engine::program_assets_folder(exe, user);
  ASSERT_TRUE(std::holds_alternative<Diagnostic>(result));
  // The caller gets the list of places searched, not the narrower message about the shipped folder
  // that making the user folder gives.
  EXPECT_EQ(std::get<Diagnostic>(result).message, engine::assets_folder_missing_message(exe));
  EXPECT_FALSE(fs::exists(user));
}

}  // namespace
