# The tile atlas: its generator, a preview renderer and their checks.
#
# assets/atlas.png is committed and is what the viewer loads; no build step
# rewrites it. After changing the generator, repaint it by hand:
#   build/quorven-atlas-gen assets/atlas.png
# and look at the result:
#   build/quorven-atlas-preview assets/atlas.png preview.png
add_executable(quorven-atlas-gen tools/atlas/atlas_gen.cpp)
target_link_libraries(quorven-atlas-gen PRIVATE quorven_engine quorven_world)

add_executable(quorven-atlas-preview tools/atlas/preview.cpp)
target_link_libraries(quorven-atlas-preview PRIVATE quorven_engine quorven_world)

# The generator paints a fresh copy into the build tree; the tests then hold
# the committed atlas to it pixel for pixel, so the two cannot drift apart.
set(QUORVEN_GENERATED_ATLAS ${CMAKE_BINARY_DIR}/generated-atlas.png)
add_test(NAME atlas.generate COMMAND quorven-atlas-gen ${QUORVEN_GENERATED_ATLAS})
set_tests_properties(atlas.generate PROPERTIES FIXTURES_SETUP atlas_generated)

add_executable(quorven-atlas-tests tools/atlas/atlas_test.cpp)
target_link_libraries(quorven-atlas-tests PRIVATE quorven_engine quorven_world GTest::gtest GTest::gtest_main)
target_compile_definitions(quorven-atlas-tests PRIVATE
  QUORVEN_COMMITTED_ATLAS="${CMAKE_SOURCE_DIR}/assets/atlas.png"
  QUORVEN_GENERATED_ATLAS="${QUORVEN_GENERATED_ATLAS}")
gtest_discover_tests(quorven-atlas-tests PROPERTIES FIXTURES_REQUIRED atlas_generated)
