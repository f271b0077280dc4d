# viewer: the app composition, the chunk and user build registries, streaming,
# despawning, the camera, the overlay and the placement systems. The program
# itself needs the window backend, which the sanitizer build leaves out.
add_library(quorven_viewer STATIC
  src/viewer/app.cpp
  src/viewer/camera.cpp
  src/viewer/console.cpp
  src/viewer/debug_overlay.cpp
  src/viewer/despawn.cpp
  src/viewer/far_tiles.cpp
  src/viewer/far_view.cpp
  src/viewer/info_panel.cpp
  src/viewer/mouse_control.cpp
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
  target_link_libraries(quorven PRIVATE quorven_viewer quorven_platform)
  add_dependencies(quorven quorven-font)
endif()

if(QUORVEN_BUILD_TESTS)
  # The headless viewer and the placement fixtures, shared with the map tests.
  add_library(quorven_viewer_testing STATIC tests/viewer/viewer.cpp tests/viewer/placement_support.cpp)
  target_include_directories(quorven_viewer_testing PUBLIC ${PROJECT_SOURCE_DIR}/tests/viewer)
  target_link_libraries(quorven_viewer_testing PUBLIC quorven_viewer GTest::gtest)

  add_executable(quorven-viewer-tests
    tests/viewer/camera_test.cpp
    tests/viewer/console_test.cpp
    tests/viewer/far_view_test.cpp
    tests/viewer/info_panel_test.cpp
    tests/viewer/navigation_test.cpp
    tests/viewer/registry_test.cpp
    tests/viewer/reload_test.cpp
    tests/viewer/samples_test.cpp
    tests/viewer/spawn_test.cpp
    tests/viewer/streaming_test.cpp
    tests/viewer/user_build_test.cpp
    tests/viewer/view_geometry_test.cpp
  )
  target_link_libraries(quorven-viewer-tests PRIVATE quorven_viewer_testing GTest::gtest_main)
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

  # The real viewer in a real window, under Xvfb.
  if(TARGET quorven)
    add_test(NAME window_scenario
      COMMAND ${PROJECT_SOURCE_DIR}/tests/window/window_test.sh $<TARGET_FILE:quorven> $<TARGET_FILE:quorven-map>)
    set_tests_properties(window_scenario PROPERTIES TIMEOUT 180 RUN_SERIAL TRUE)
    add_test(NAME window_far_view COMMAND ${PROJECT_SOURCE_DIR}/tests/window/far_view_test.sh $<TARGET_FILE:quorven>)
    set_tests_properties(window_far_view PROPERTIES TIMEOUT 90 RUN_SERIAL TRUE)
    # Mouse, panel, grid, screenshot and window mode; then random input for 40 s.
    add_test(NAME interaction_scenario
      COMMAND ${PROJECT_SOURCE_DIR}/tests/window/interaction_test.sh $<TARGET_FILE:quorven>)
    set_tests_properties(interaction_scenario PROPERTIES TIMEOUT 180 RUN_SERIAL TRUE)
    add_test(NAME chaos_scenario COMMAND ${PROJECT_SOURCE_DIR}/tests/window/chaos_test.sh $<TARGET_FILE:quorven>)
    set_tests_properties(chaos_scenario PROPERTIES TIMEOUT 150 RUN_SERIAL TRUE)
  endif()
endif()
