// The viewer: reads its command line, finds its assets, assembles the
// application and hands it to the window backend until the window closes.
#include <cstdio>

#include "base/version.h"
#include "engine/app.h"
#include "engine/assets_folder.h"
#include "engine/loaders.h"
#include "platform/window.h"
#include "viewer/app.h"
#include "viewer/camera.h"
#include "viewer/debug_overlay.h"
#include "viewer/options.h"

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  const auto read = read_viewer_options(args, quorven_version());
  if (const auto* stop = std::get_if<ViewerExit>(&read)) {
    std::fputs(stop->out.c_str(), stdout);
    std::fputs(stop->err.c_str(), stderr);
    return std::fflush(stdout) == 0 ? stop->status : 1;
  }
  const ViewerOptions& options = std::get<ViewerOptions>(read);

  const std::filesystem::path executable = engine::current_executable(argv[0]);
  const auto assets = options.assets ? options.assets : engine::find_assets_folder(executable);
  if (!assets) {
    std::fprintf(stderr, "%s\n", engine::assets_folder_missing_message(executable).c_str());
    return 1;
  }

  engine::App app(*assets);
  engine::register_image_and_font_loaders(app.assets());
  // The overlay font comes from its Debian package unless the assets folder
  // holds a copy of its own.
  app.assets().add_fallback(overlay_font_path, QUORVEN_SYSTEM_FONT);
  build_app(app);
  engine::World& world = app.world();
  if (options.at) {
    const CameraPlace place = camera_place_of(*options.at);
    world.resource<CameraProps>() = place.props;
    world.resource<CameraStart>().x = place.x;
    world.resource<CameraStart>().y = place.y;
  }
  if (options.scale) world.resource<CameraStart>().scale = static_cast<float>(*options.scale);
  if (options.windowed) world.resource<engine::PrimaryWindow>().fullscreen = false;
  return platform::run(app, platform::WindowSettings{"Q U O R V E N"});
}
