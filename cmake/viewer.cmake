# viewer: the app composition, the chunk and user build registries, streaming,
# despawning, the camera, the overlay and the placement systems. The program
# itself needs the window backend, which the sanitizer build leaves out.
add_library(quorven_viewer STATIC
  src/viewer/app.cpp
  src/viewer/builds_watch.cpp
  src/viewer/camera.cpp
  src/viewer/console.cpp
  src/viewer/debug_overlay.cpp
  src/viewer/despawn.cpp
  src/viewer/far_cover.cpp
  src/viewer/edit_mode.cpp
  src/viewer/edit_save.cpp
  src/viewer/edit_strokes.cpp
  src/viewer/far_tiles.cpp
  src/viewer/far_view.cpp
  src/viewer/go_to.cpp
  src/viewer/info_panel.cpp
  src/viewer/mouse_control.cpp
  src/viewer/options.cpp
  src/viewer/placement_systems.cpp
  src/viewer/registry.cpp
  src/viewer/reload.cpp
  src/viewer/spawn.cpp
  src/viewer/streaming.cpp
  src/viewer/view_geometry.cpp
  src/viewer/window_keys.cpp
)
target_include_directories(quorven_viewer PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(quorven_viewer PUBLIC quorven_maps quorven_builds quorven_world quorven_engine quorven_base)

if(TARGET quorven_platform)
  add_executable(quorven src/viewer/main.cpp)
  target_link_libraries(quorven PRIVATE quorven_viewer quorven_platform quorven_version)
  target_compile_definitions(quorven PRIVATE QUORVEN_SYSTEM_FONT="${QUORVEN_PT_MONO}")
endif()

if(QUORVEN_BUILD_TESTS)
  # The fixtures the test programs share, compiled once: the headless viewer,
  # the placement fixtures and the map export helpers.
  add_library(quorven_test_support STATIC
    tests/viewer/viewer.cpp
    tests/viewer/placement_support.cpp
    tests/maps/map_support.cpp
    tests/engine/strict_png.cpp
  )
  target_include_directories(quorven_test_support PUBLIC ${PROJECT_SOURCE_DIR}/tests/viewer ${PROJECT_SOURCE_DIR}/tests/maps
                             ${PROJECT_SOURCE_DIR}/tests/engine)
  target_link_libraries(quorven_test_support PUBLIC quorven_viewer GTest::gtest PRIVATE PkgConfig::QUORVEN_ZLIB)
  target_compile_definitions(quorven_test_support PRIVATE QUORVEN_SOURCE_ASSETS="${PROJECT_SOURCE_DIR}/assets")

  add_executable(quorven-viewer-tests
    tests/viewer/camera_test.cpp
    tests/viewer/console_test.cpp
    tests/viewer/edit_mode_test.cpp
    tests/viewer/edit_strokes_test.cpp
    tests/viewer/far_view_test.cpp
    tests/viewer/go_to_test.cpp
    tests/viewer/info_panel_test.cpp
    tests/viewer/navigation_test.cpp
    tests/viewer/options_test.cpp
    tests/viewer/registry_test.cpp
    tests/viewer/reload_test.cpp
    tests/viewer/samples_test.cpp
    tests/viewer/spawn_test.cpp
    tests/viewer/streaming_test.cpp
    tests/viewer/user_build_test.cpp
    tests/viewer/view_geometry_test.cpp
  )
  target_link_libraries(quorven-viewer-tests PRIVATE quorven_test_support GTest::gtest_main)
  target_compile_definitions(quorven-viewer-tests PRIVATE QUORVEN_SOURCE_ASSETS="${PROJECT_SOURCE_DIR}/assets")
  gtest_discover_tests(quorven-viewer-tests DISCOVERY_TIMEOUT 60)

  # The viewer with the window's renderer, on SDL's offscreen driver.
  if(TARGET quorven_platform)
    add_executable(quorven-viewer-gl-tests tests/viewer/redraw_test.cpp)
    target_include_directories(quorven-viewer-gl-tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/platform)
    target_link_libraries(quorven-viewer-gl-tests PRIVATE quorven_viewer quorven_platform GTest::gtest_main)
    target_compile_definitions(quorven-viewer-gl-tests PRIVATE QUORVEN_TEST_FONT="${QUORVEN_PT_MONO}")
    gtest_discover_tests(quorven-viewer-gl-tests DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT QUORVEN_REQUIRE_GL=1)
  endif()
endif()
