# Build and user build placement: part of the viewer. The map tool's `builds`
# verb shares the placement decision with it (cmake/map.cmake).
target_sources(quorven_app PRIVATE src/placement.cpp)

file(GLOB QUORVEN_PLACEMENT_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/placement/*.cpp)
add_executable(quorven-placement-tests ${QUORVEN_PLACEMENT_TESTS} ${CMAKE_SOURCE_DIR}/tests/app/viewer.cpp)
target_include_directories(quorven-placement-tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/app ${CMAKE_SOURCE_DIR}/tests/placement)
target_link_libraries(quorven-placement-tests PRIVATE quorven_app GTest::gtest_main)
target_compile_definitions(quorven-placement-tests PRIVATE QUORVEN_SOURCE_ASSETS="${CMAKE_SOURCE_DIR}/assets")
gtest_discover_tests(quorven-placement-tests DISCOVERY_TIMEOUT 60)
