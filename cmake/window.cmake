# The real viewer in a real window, under Xvfb, beside quorven-map's picture
# of the same places. The scenarios share tests/window/harness.sh.
if(QUORVEN_BUILD_TESTS AND TARGET quorven AND TARGET quorven-map)
  add_test(NAME window_scenario
    COMMAND ${PROJECT_SOURCE_DIR}/tests/window/window_test.sh $<TARGET_FILE:quorven> $<TARGET_FILE:quorven-map>)
  set_tests_properties(window_scenario PROPERTIES TIMEOUT 180 RUN_SERIAL TRUE)
  add_test(NAME window_far_view COMMAND ${PROJECT_SOURCE_DIR}/tests/window/far_view_test.sh $<TARGET_FILE:quorven>)
  set_tests_properties(window_far_view PROPERTIES TIMEOUT 90 RUN_SERIAL TRUE)
  # Mouse, panel, grid, screenshot and window mode; chaos then sends random
  # input for 40 s.
  add_test(NAME interaction_scenario
    COMMAND ${PROJECT_SOURCE_DIR}/tests/window/interaction_test.sh $<TARGET_FILE:quorven>)
  set_tests_properties(interaction_scenario PROPERTIES TIMEOUT 180 RUN_SERIAL TRUE)
  add_test(NAME chaos_scenario COMMAND ${PROJECT_SOURCE_DIR}/tests/window/chaos_test.sh $<TARGET_FILE:quorven>)
  set_tests_properties(chaos_scenario PROPERTIES TIMEOUT 150 RUN_SERIAL TRUE)
endif()
