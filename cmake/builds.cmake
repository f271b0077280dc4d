# builds: what replaces a generated chunk. The fixed builds and the site roll,
# the notation reader, user build files and their decoding, the placement
# decision, user build paths, the tints every picture of a chunk uses, and
# the ub.ron asset loader with its direct-file twin for the tools.
add_library(quorven_builds STATIC
  src/builds/build.cpp
  src/builds/notation.cpp
  src/builds/userbuild.cpp
  src/builds/placement.cpp
  src/builds/tint.cpp
  src/builds/user_build_file.cpp
  src/builds/user_build_text.cpp
)
target_include_directories(quorven_builds PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(quorven_builds PUBLIC quorven_world quorven_engine quorven_base)

if(QUORVEN_BUILD_TESTS)
  add_executable(quorven-builds-tests
    tests/builds/build_test.cpp
    tests/builds/notation_test.cpp
    tests/builds/placement_test.cpp
    tests/builds/tint_test.cpp
    tests/builds/userbuild_test.cpp
    tests/builds/user_build_text_test.cpp
  )
  target_link_libraries(quorven-builds-tests PRIVATE quorven_builds GTest::gtest_main)
  gtest_discover_tests(quorven-builds-tests DISCOVERY_TIMEOUT 60)
endif()
