# quorven-map: argument reading and verbs live in a library so that tests can
# run them in-process; the executable only dispatches.
add_library(quorven_map_lib STATIC
  tools/map/args.cpp
  tools/map/verbs.cpp
  tools/map/chunk_verb.cpp
  tools/map/builds_verb.cpp
  tools/map/find_verb.cpp
  tools/map/help.cpp
  tools/map/render_verb.cpp
  tools/map/options.cpp
  tools/map/progress_bar.cpp
  tools/map/serve_verb.cpp
  tools/map/tiles_verb.cpp
)
target_include_directories(quorven_map_lib PUBLIC ${PROJECT_SOURCE_DIR}/tools/map)
target_link_libraries(quorven_map_lib PUBLIC quorven_version quorven_web quorven_maps quorven_builds quorven_world quorven_engine)

add_executable(quorven-map tools/map/main.cpp)
target_link_libraries(quorven-map PRIVATE quorven_map_lib)

if(QUORVEN_BUILD_TESTS)
  # The verbs run in-process and as the built binary; the viewer tests'
  # fixtures say what the viewer would show.
  add_executable(quorven-map-tool-tests
    tests/map_tool/builds_verb_test.cpp
    tests/map_tool/find_verb_test.cpp
    tests/map_tool/map_cli_test.cpp
    tests/map_tool/options_test.cpp
    tests/map_tool/progress_bar_test.cpp
    tests/map_tool/render_verb_test.cpp
    tests/map_tool/tiles_verb_test.cpp
  )
  target_include_directories(quorven-map-tool-tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/map_tool)
  target_link_libraries(quorven-map-tool-tests PRIVATE quorven_map_lib quorven_test_support GTest::gtest_main)
  target_compile_definitions(quorven-map-tool-tests PRIVATE
    QUORVEN_SOURCE_ASSETS="${PROJECT_SOURCE_DIR}/assets"
    QUORVEN_MAP_BINARY="$<TARGET_FILE:quorven-map>")
  add_dependencies(quorven-map-tool-tests quorven-map)
  gtest_discover_tests(quorven-map-tool-tests DISCOVERY_TIMEOUT 60)
endif()
