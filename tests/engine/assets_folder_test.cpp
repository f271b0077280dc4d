/*
 * Checks the search for the assets folder, which looks beside the executable first and then one
 * folder up. Each fixture test builds its own small tree under the temporary folder, with the
 * program in a build subfolder, and removes it afterwards.
 */
#include "engine/assets_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using engine::find_assets_folder;

class AssetsFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep trees apart when several tests or test programs run at
    // once.
    root = fs::temp_directory_path() / ("quorven-assets-folder-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(root / "build");
    exe = root / "build" / "quorven";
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

  fs::create_directories(root / "build" / "assets");
  EXPECT_EQ(find_assets_folder(exe), root / "build" / "assets");
}

TEST_F(AssetsFolder, AFileNamedAssetsIsNotAFolder) {
  // The plain file sits in the preferred place, so the search has to pass over it and go on to the
  // parent.
  std::ofstream(root / "build" / "assets") << "";
  fs::create_directories(root / "assets");
  EXPECT_EQ(find_assets_folder(exe), root / "assets");
}

TEST_F(AssetsFolder, ARelativeExecutablePathIsTakenFromTheWorkingFolder) {
  fs::create_directories(root / "assets");
  const fs::path before = fs::current_path();
  fs::current_path(root);
  const auto found = find_assets_folder("build/quorven");
  // The working folder belongs to the whole process, so it is put back before the check and before
  // TearDown deletes the tree.
  fs::current_path(before);
  EXPECT_EQ(found, root / "assets");
}

TEST_F(AssetsFolder, TheMissingMessageNamesBothPlaces) {
  const std::string message = engine::assets_folder_missing_message(exe);
  EXPECT_NE(message.find((root / "build" / "assets").string()), std::string::npos) << message;
  EXPECT_NE(message.find((root / "assets").string()), std::string::npos) << message;
}

TEST(CurrentExecutable, IsThisTestProgram) {
  const fs::path self = engine::current_executable("ignored");
  // This name has to match the built test program, so renaming that target means changing it here
  // too.
  EXPECT_EQ(self.filename(), "quorven-engine-tests");
  EXPECT_TRUE(self.is_absolute());
}

}  // namespace
