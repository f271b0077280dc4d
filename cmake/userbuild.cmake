# User builds: the notation reader, UserBuildData and the UserBuild chunk source.
add_library(quorven_userbuild STATIC
  src/notation.cpp
  src/userbuild.cpp
)
target_include_directories(quorven_userbuild PUBLIC src)
target_link_libraries(quorven_userbuild PUBLIC quorven_world)

file(GLOB QUORVEN_USERBUILD_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/userbuild/*.cpp)
add_executable(quorven-userbuild-tests ${QUORVEN_USERBUILD_TEST_SOURCES})
target_link_libraries(quorven-userbuild-tests PRIVATE quorven_userbuild GTest::gtest_main)
gtest_discover_tests(quorven-userbuild-tests)
