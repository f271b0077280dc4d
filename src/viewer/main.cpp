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
  // A folder named on the command line, else the one beside the program or the
  // user's own.
  const Outcome<std::filesystem::path> assets =
      options.assets ? Outcome<std::filesystem::path>(*options.assets)
                     : engine::program_assets_folder(executable, engine::user_assets_folder());
  if (const auto* error = std::get_if<Diagnostic>(&assets)) {
    std::fprintf(stderr, "quorven: %s\n", error->message.c_str());
    return 1;
  }

  engine::App app(std::get<std::filesystem::path>(assets));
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
