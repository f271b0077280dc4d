// The viewer: finds its assets, assembles the application and hands it to the
// window backend until the window closes.
#include <cstdio>

#include "engine/app.h"
#include "engine/assets_folder.h"
#include "engine/loaders.h"
#include "platform/window.h"
#include "viewer/app.h"
#include "viewer/debug_overlay.h"

int main(int, char** argv) {
  const std::filesystem::path executable = engine::current_executable(argv[0]);
  const auto assets = engine::find_assets_folder(executable);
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
  return platform::run(app, platform::WindowSettings{"Q U O R V E N"});
}
