# The desktop backend: an SDL2 window with keyboard input, an OpenGL 3.3
# renderer reached through libepoxy, and SDL2_ttf for UI text. Nothing above
# src/platform/ includes these headers.
pkg_check_modules(QUORVEN_SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(QUORVEN_SDL2_TTF REQUIRED IMPORTED_TARGET SDL2_ttf)
pkg_check_modules(QUORVEN_EPOXY REQUIRED IMPORTED_TARGET epoxy)
# Only for the window property that shows the program's state to tools.
pkg_check_modules(QUORVEN_X11 REQUIRED IMPORTED_TARGET x11)

add_library(quorven_platform STATIC
  src/platform/events.cpp
  src/platform/gl.cpp
  src/platform/grid_renderer.cpp
  src/platform/image_layer_renderer.cpp
  src/platform/renderer.cpp
  src/platform/screenshot.cpp
  src/platform/status_property.cpp
  src/platform/text_renderer.cpp
  src/platform/tile_levels.cpp
  src/platform/tilemap_renderer.cpp
  src/platform/video.cpp
  src/platform/view.cpp
  src/platform/window.cpp
)
target_include_directories(quorven_platform PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(quorven_platform PUBLIC
  quorven_engine PkgConfig::QUORVEN_SDL2 PkgConfig::QUORVEN_SDL2_TTF PkgConfig::QUORVEN_EPOXY PkgConfig::QUORVEN_X11)

# The overlay font is PT Mono Regular from Debian's fonts-paratype, read where
# the package installs it unless an assets folder holds its own copy.
find_file(QUORVEN_PT_MONO PTM55F.ttf PATHS /usr/share/fonts/truetype/paratype NO_DEFAULT_PATH)
if(NOT QUORVEN_PT_MONO)
  message(FATAL_ERROR "PT Mono (PTM55F.ttf of the Debian package fonts-paratype) is missing: run scripts/install-deps")
endif()

if(QUORVEN_BUILD_TESTS)
  add_executable(quorven-platform-tests
    tests/platform/events_test.cpp
    tests/platform/grid_test.cpp
    tests/platform/redraw_test.cpp
    tests/platform/render_test.cpp
    tests/platform/screenshot_test.cpp
    tests/platform/steady_state_test.cpp
    tests/platform/text_test.cpp
    tests/platform/tile_levels_test.cpp
    tests/platform/view_test.cpp
  )
  target_link_libraries(quorven-platform-tests PRIVATE quorven_platform GTest::gtest_main)
  target_compile_definitions(quorven-platform-tests PRIVATE QUORVEN_TEST_FONT="${QUORVEN_PT_MONO}")
  # A drawing test skips without an OpenGL context when run by hand, and fails
  # under ctest.
  gtest_discover_tests(quorven-platform-tests DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT QUORVEN_REQUIRE_GL=1)
endif()
