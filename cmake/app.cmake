# The viewer: composition, registries, streaming, despawning, camera, overlay.
add_library(quorven_app STATIC
  src/app.cpp
  src/registry.cpp
  src/spawn.cpp
  src/streaming.cpp
  src/despawn.cpp
  src/camera.cpp
  src/debug_overlay.cpp
  src/worker_pool.cpp
)
target_include_directories(quorven_app PUBLIC src)
target_link_libraries(quorven_app PUBLIC quorven_engine quorven_world quorven_userbuild Threads::Threads)

# The program needs the window backend, which the sanitizer build leaves out.
if(TARGET quorven_platform)
  add_executable(quorven src/main.cpp)
  target_link_libraries(quorven PRIVATE quorven_app quorven_platform)
  add_dependencies(quorven quorven-font)
endif()

file(GLOB QUORVEN_APP_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/app/*.cpp)
if(QUORVEN_APP_TESTS)
  add_executable(quorven-app-tests ${QUORVEN_APP_TESTS})
  target_link_libraries(quorven-app-tests PRIVATE quorven_app GTest::gtest_main)
  gtest_discover_tests(quorven-app-tests DISCOVERY_TIMEOUT 60)
endif()

# The real viewer in a real window, under Xvfb.
if(TARGET quorven)
  add_test(NAME window_scenario COMMAND ${CMAKE_SOURCE_DIR}/tests/window/window_test.sh $<TARGET_FILE:quorven>)
  set_tests_properties(window_scenario PROPERTIES TIMEOUT 180 RUN_SERIAL TRUE)
endif()
