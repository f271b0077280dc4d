# quorven-map: argument reading and verbs live in a library so that tests can
# run them in-process; the executable only dispatches.
add_library(quorven_map_lib STATIC
  tools/map/args.cpp
  tools/map/verbs.cpp
  tools/map/chunk_verb.cpp
  tools/map/builds_verb.cpp
)
target_include_directories(quorven_map_lib PUBLIC tools/map)
target_link_libraries(quorven_map_lib PUBLIC quorven_world quorven_app)

add_executable(quorven-map tools/map/main.cpp)
target_link_libraries(quorven-map PRIVATE quorven_map_lib)

# Its tests join the world tests; they also run the built binary.
target_sources(quorven-world-tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/world/cli/map_cli_test.cpp)
target_link_libraries(quorven-world-tests PRIVATE quorven_map_lib)
target_compile_definitions(quorven-world-tests PRIVATE QUORVEN_MAP_BINARY="$<TARGET_FILE:quorven-map>")
add_dependencies(quorven-world-tests quorven-map)

target_sources(quorven-placement-tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/placement/cli/builds_verb_test.cpp)
target_link_libraries(quorven-placement-tests PRIVATE quorven_map_lib)
target_compile_definitions(quorven-placement-tests PRIVATE QUORVEN_MAP_BINARY="$<TARGET_FILE:quorven-map>")
add_dependencies(quorven-placement-tests quorven-map)
target_include_directories(quorven-world-tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/common)
target_include_directories(quorven-placement-tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/common)
