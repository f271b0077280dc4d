# The engine layer: entities, components, resources, commands, schedule,
# assets, input and the data the renderer draws. No window or GPU code.
add_library(quorven_engine STATIC
  src/engine/world.cpp
  src/engine/commands.cpp
  src/engine/app.cpp
  src/engine/assets.cpp
  src/engine/headless.cpp
  src/engine/render.cpp
)
target_include_directories(quorven_engine PUBLIC src)
target_link_libraries(quorven_engine PUBLIC quorven_world Threads::Threads)

file(GLOB QUORVEN_ENGINE_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/engine/*.cpp)
if(QUORVEN_ENGINE_TESTS)
  add_executable(quorven-engine-tests ${QUORVEN_ENGINE_TESTS})
  target_link_libraries(quorven-engine-tests PRIVATE quorven_engine GTest::gtest_main)
  gtest_discover_tests(quorven-engine-tests DISCOVERY_TIMEOUT 60)
endif()

# PNG and font loaders and the assets folder lookup: file decoding only, no
# window or GPU, so tools and the sanitizer build use them too.
pkg_check_modules(QUORVEN_PNG REQUIRED IMPORTED_TARGET libpng)
target_sources(quorven_engine PRIVATE src/engine/loaders.cpp src/engine/assets_folder.cpp)
target_link_libraries(quorven_engine PRIVATE PkgConfig::QUORVEN_PNG)

add_executable(quorven-loaders-tests tests/platform/loaders_test.cpp tests/platform/assets_folder_test.cpp)
target_link_libraries(quorven-loaders-tests PRIVATE quorven_engine PkgConfig::QUORVEN_PNG GTest::gtest_main)
gtest_discover_tests(quorven-loaders-tests DISCOVERY_TIMEOUT 60)
