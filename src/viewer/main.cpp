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
  const auto assets = engine::program_assets_folder(executable, engine::user_assets_folder());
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
  return platform::run(app, platform::WindowSettings{"Q U O R V E N"});
}
