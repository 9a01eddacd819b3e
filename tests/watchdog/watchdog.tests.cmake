# A hung program under the suite's watchdog: ended within its bound, with the
# stacks of its threads in the log.
if(NOT KW_WINE_VM)
  add_test(NAME watchdog.hung_program_prints_stacks
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/watchdog/watchdog_test.sh $<TARGET_FILE:hang_probe>)
  set_tests_properties(watchdog.hung_program_prints_stacks PROPERTIES TIMEOUT 280)
endif()
