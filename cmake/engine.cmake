# engine: entities, components, resources, commands, schedule, assets, input,
# the data the renderer draws, and the PNG and font loaders. No window or GPU
# code, so tools and the sanitizer build use all of it.
pkg_check_modules(QUORVEN_PNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(QUORVEN_ZLIB REQUIRED IMPORTED_TARGET zlib)

add_library(quorven_engine STATIC
  src/engine/world.cpp
  src/engine/commands.cpp
  src/engine/app.cpp
  src/engine/assets.cpp
  src/engine/assets_folder.cpp
  src/engine/builds_watcher.cpp
  src/engine/headless.cpp
  src/engine/loaders.cpp
  src/engine/png_stream.cpp
  src/engine/render.cpp
)
target_include_directories(quorven_engine PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(quorven_engine PUBLIC quorven_base PRIVATE PkgConfig::QUORVEN_PNG PkgConfig::QUORVEN_ZLIB)
# An installed program finds the assets it ships from its own place, so that
# an installation moved or unpacked elsewhere still finds them.
include(GNUInstallDirs)
file(RELATIVE_PATH QUORVEN_SHIPPED_ASSETS_FROM_BIN ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_DATADIR}/quorven/assets)
set_property(SOURCE src/engine/assets_folder.cpp APPEND PROPERTY
  COMPILE_DEFINITIONS QUORVEN_SHIPPED_ASSETS_FROM_BIN="${QUORVEN_SHIPPED_ASSETS_FROM_BIN}")

if(QUORVEN_BUILD_TESTS)
  add_executable(quorven-engine-tests
    tests/engine/assets_folder_test.cpp
    tests/engine/assets_test.cpp
    tests/engine/builds_watcher_test.cpp
    tests/engine/ecs_test.cpp
    tests/engine/loaders_test.cpp
    tests/engine/png_stream_test.cpp
    tests/engine/spawn_children_test.cpp
    tests/engine/strict_png.cpp
  )
  target_link_libraries(quorven-engine-tests PRIVATE quorven_engine PkgConfig::QUORVEN_PNG PkgConfig::QUORVEN_ZLIB GTest::gtest_main)
  gtest_discover_tests(quorven-engine-tests DISCOVERY_TIMEOUT 60)
endif()
