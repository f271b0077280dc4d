# World generation: a pure library with no engine, window or file dependency.
add_library(quorven_world STATIC
  src/fail.cpp
  src/mineral.cpp
  src/chunk.cpp
  src/geology.cpp
  src/rock.cpp
  src/noise.cpp
  src/cave.cpp
  src/poi.cpp
  src/build.cpp
  src/generate.cpp
)
target_include_directories(quorven_world PUBLIC src)

file(GLOB QUORVEN_WORLD_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/world/*.cpp)
add_executable(quorven-world-tests ${QUORVEN_WORLD_TEST_SOURCES})
target_link_libraries(quorven-world-tests PRIVATE quorven_world GTest::gtest GTest::gtest_main Threads::Threads)
gtest_discover_tests(quorven-world-tests DISCOVERY_TIMEOUT 60)
