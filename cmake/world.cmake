# world: the generator, a pure function of a chunk's world origin. No engine,
# window or file dependency.
add_library(quorven_world STATIC
  src/world/mineral.cpp
  src/world/chunk.cpp
  src/world/geology.cpp
  src/world/rock.cpp
  src/world/noise.cpp
  src/world/cave.cpp
  src/world/poi.cpp
  src/world/generate.cpp
)
# The vector kernels are long chains of dependent steps, and the processor
# overlaps neighbouring chains only as far as its schedulers reach. GCC's
# scheduling before register allocation interleaves them in the code instead,
# held back where that would need more registers than there are. Arithmetic
# is unchanged.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set_source_files_properties(src/world/rock.cpp src/world/noise.cpp src/world/generate.cpp
    PROPERTIES COMPILE_OPTIONS "-fschedule-insns;-fsched-pressure")
endif()
target_include_directories(quorven_world PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(quorven_world PUBLIC quorven_base)

if(QUORVEN_BUILD_TESTS)
  add_executable(quorven-world-tests
    tests/world/cave_test.cpp
    tests/world/generate_test.cpp
    tests/world/mineral_test.cpp
    tests/world/noise_test.cpp
    tests/world/poi_test.cpp
    tests/world/reference.cpp
    tests/world/rock_test.cpp
  )
  target_link_libraries(quorven-world-tests PRIVATE quorven_world GTest::gtest GTest::gtest_main)
  gtest_discover_tests(quorven-world-tests DISCOVERY_TIMEOUT 60)
endif()
