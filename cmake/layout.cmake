# The include lines of every library agree with its dependencies above.
if(QUORVEN_BUILD_TESTS)
  add_test(NAME layout.includes
           COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -P ${PROJECT_SOURCE_DIR}/tests/layout/check_includes.cmake)
endif()
