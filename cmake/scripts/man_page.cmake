# Writes a program's manual page from its own --help and --version, so the
# page says what the program does. Runs help2man on the built program, then
# compresses the page as Debian installs manual pages.
# Run as: cmake -DPROGRAM=<file> -DNAME=<one line> -DINCLUDE=<file.h2m> -DOUTPUT=<page.1> -P man_page.cmake
find_program(HELP2MAN help2man REQUIRED)
find_program(GZIP gzip REQUIRED)
# --help must print without a window: no display is offered.
unset(ENV{DISPLAY})
unset(ENV{WAYLAND_DISPLAY})
foreach(option --help --version)
  execute_process(COMMAND ${PROGRAM} ${option} RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE error TIMEOUT 30)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} ${option} failed (${status}): ${error}")
  endif()
endforeach()
execute_process(COMMAND ${HELP2MAN} --no-info --section=1 --name=${NAME} --include=${INCLUDE} --output=${OUTPUT} ${PROGRAM}
                RESULT_VARIABLE status TIMEOUT 60)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "help2man failed on ${PROGRAM}")
endif()
execute_process(COMMAND ${GZIP} -9nkf ${OUTPUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip failed on ${OUTPUT}")
endif()
