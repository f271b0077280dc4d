#pragma once
// The whole viewer run headless, for tests: an empty assets folder of its
// own, build_app, and helpers that read the world back.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/headless.h"
#include "engine/render.h"
#include "viewer/app.h"
#include "viewer/camera.h"
#include "viewer/registry.h"

namespace quorven_test {

// A fresh folder under the system's temp folder, removed again at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline constexpr float frame_time = 1.0f / 60.0f;

struct Viewer {
  TempDir assets;
  engine::App app{assets.path()};
  engine::HeadlessRunner runner{app};

  explicit Viewer(std::size_t generation_threads = 1) { build_app(app, generation_threads); }

  engine::World& world() { return app.world(); }
  CameraProps& props() { return world().resource<CameraProps>(); }
  ChunkManager& manager() { return world().resource<ChunkManager>(); }
  UserBuildManager& user_builds() { return world().resource<UserBuildManager>(); }
  engine::Transform& camera();
  engine::OrthographicProjection& projection();

  // Every chunk entity's component, in storage order.
  std::vector<ChunkComponent> chunks();
  std::size_t chunk_count() { return chunks().size(); }
  // The chunk entity at pos, or null_entity.
  engine::Entity chunk_entity(ChunkPos pos);
  // The overlay's current text.
  std::string overlay();

  // Runs frames and returns what they printed on standard output.
  template <class F>
  std::string printed(F&& frames) {
    testing::internal::CaptureStdout();
    frames();
    return testing::internal::GetCapturedStdout();
  }
};

// The texture index of each tile of a chunk, row-major from the bottom row.
std::vector<std::uint32_t> chunk_textures(engine::World& world, engine::Entity chunk);

// How often line (without its line feed) occurs as a whole line of text.
int count_lines(const std::string& text, const std::string& line);

// The invariants that hold after every frame: no two chunk entities share a
// pos, every chunk's pos is registered, every chunk's origin derives from the
// current CameraProps, and every chunk sits at 256 * pos.
void expect_consistent_world(Viewer& viewer, const std::string& when);

}  // namespace quorven_test
