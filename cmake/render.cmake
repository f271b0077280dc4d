# quorven-map render: any region of the world as one PNG. The drawing lives in
# a library of its own so that tests and the benchmark run it in-process; it
# shares build placement with the viewer through quorven_app.
add_library(quorven_map_render STATIC src/map_render.cpp)
target_include_directories(quorven_map_render PUBLIC src)
target_link_libraries(quorven_map_render PUBLIC quorven_app quorven_engine quorven_userbuild Threads::Threads)

target_sources(quorven_map_lib PRIVATE ${CMAKE_SOURCE_DIR}/tools/map/render_verb.cpp)
target_link_libraries(quorven_map_lib PUBLIC quorven_map_render)

# The tests compare with the headless viewer and also run the built tool.
file(GLOB QUORVEN_MAP_RENDER_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/map_render/*.cpp)
add_executable(quorven-map-render-tests ${QUORVEN_MAP_RENDER_TESTS} ${CMAKE_SOURCE_DIR}/tests/app/viewer.cpp)
target_include_directories(quorven-map-render-tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/app)
target_link_libraries(quorven-map-render-tests PRIVATE quorven_map_lib quorven_map_render GTest::gtest_main)
target_compile_definitions(quorven-map-render-tests PRIVATE
  QUORVEN_SOURCE_ASSETS="${CMAKE_SOURCE_DIR}/assets"
  QUORVEN_MAP_BINARY="$<TARGET_FILE:quorven-map>")
add_dependencies(quorven-map-render-tests quorven-map)
gtest_discover_tests(quorven-map-render-tests DISCOVERY_TIMEOUT 60)
