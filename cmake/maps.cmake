# maps: any region of the world drawn the way the viewer shows it once
# placement has settled, as pixels. Depends on the world, builds and the
# image loaders, not on the viewer.
add_library(quorven_maps STATIC
  src/maps/build_index.cpp
  src/maps/find.cpp
  src/maps/chunk_pictures.cpp
  src/maps/map_png.cpp
  src/maps/map_render.cpp
  src/maps/map_tile.cpp
  src/maps/place.cpp
)
target_include_directories(quorven_maps PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(quorven_maps PUBLIC quorven_builds quorven_world quorven_engine quorven_base)

if(QUORVEN_BUILD_TESTS)
  # The tests hold the export to the headless viewer, pixel for pixel.
  add_executable(quorven-maps-tests
    tests/maps/map_png_test.cpp
    tests/maps/map_render_test.cpp
    tests/maps/map_tile_test.cpp
    tests/maps/place_test.cpp
  )
  target_link_libraries(quorven-maps-tests PRIVATE quorven_maps quorven_test_support PkgConfig::QUORVEN_ZLIB GTest::gtest_main)
  target_compile_definitions(quorven-maps-tests PRIVATE QUORVEN_SOURCE_ASSETS="${PROJECT_SOURCE_DIR}/assets")
  gtest_discover_tests(quorven-maps-tests DISCOVERY_TIMEOUT 60)
endif()
