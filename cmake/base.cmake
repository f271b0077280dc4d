# base: what every library may use and that depends on nothing: the one way
# to stop on a broken invariant, the one diagnostic value, instruction-set
# dispatch, the worker pool, one hash mixing step and files written whole or
# not at all.
add_library(quorven_base STATIC
  src/base/atomic_file.cpp
  src/base/diagnostic.cpp
  src/base/fail.cpp
  src/base/worker_pool.cpp
)
target_include_directories(quorven_base PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(quorven_base PUBLIC Threads::Threads)

# The programs' version, a library of its own so that a new commit relinks
# only the programs that print it.
set(QUORVEN_VERSION_SOURCE ${CMAKE_BINARY_DIR}/generated/version.cpp)
add_custom_target(quorven-version
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DVERSION=${PROJECT_VERSION}
          -DOUTPUT=${QUORVEN_VERSION_SOURCE} -P ${PROJECT_SOURCE_DIR}/cmake/scripts/write_version.cmake
  BYPRODUCTS ${QUORVEN_VERSION_SOURCE}
  COMMENT "Version source")
add_library(quorven_version STATIC ${QUORVEN_VERSION_SOURCE})
add_dependencies(quorven_version quorven-version)
target_include_directories(quorven_version PUBLIC ${PROJECT_SOURCE_DIR}/src)

if(QUORVEN_BUILD_TESTS)
  add_executable(quorven-base-tests tests/base/atomic_file_test.cpp tests/base/worker_pool_test.cpp)
  target_link_libraries(quorven-base-tests PRIVATE quorven_base GTest::gtest_main)
  gtest_discover_tests(quorven-base-tests DISCOVERY_TIMEOUT 60)
endif()
