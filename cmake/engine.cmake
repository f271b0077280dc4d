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
