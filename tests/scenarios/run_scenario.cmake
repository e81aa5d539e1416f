# Runs one scenario with boardsim in strict mode and checks its closing status.
# -DWORK: the run's own working folder (made afresh; the header's @TMP@ is WORK, @STATE@ WORK/state);
# -DARM_IMAGES: the ARM build's bin folder. A run on the ARM engine whose
# image is not built says so and is skipped (the test's SKIP_REGULAR_EXPRESSION).
# The scenario names its program and options in its header line ("#! boardsim ..."), which boardsim reads
# itself: the run is the file as a user types it, with only --strict and the engine added.
file(STRINGS ${SCRIPT} status_lines REGEX "^# expect-status:")
file(STRINGS ${SCRIPT} first_line LIMIT_COUNT 1)
if(NOT first_line MATCHES "^#! boardsim")
  message(FATAL_ERROR "${SCRIPT} does not start with its header line \"#! boardsim [OPTIONS] [PROGRAM]\"")
endif()
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(ENV{BOARDSIM_ARM_DIR} ${ARM_IMAGES})
set(ENV{BOARDSIM_TMP} ${WORK})
execute_process(COMMAND ${BOARDSIM} --strict --engine ${ENGINE} --script ${SCRIPT}
                WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(ENGINE STREQUAL "arm" AND rc EQUAL 2 AND err MATCHES "^boardsim: no ARM image ([^;]*);")
  message("SKIPPED: the ARM image ${CMAKE_MATCH_1} is not built: run cmake --build --preset arm, or configure "
          "this build with -DBOARD_ARM_IMAGES=<the ARM build>/bin")
  return()
endif()
message("${out}${err}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "boardsim exited with ${rc}")
endif()
string(STRIP "${err}" err)
foreach(line IN LISTS status_lines)
  string(REGEX REPLACE "^# expect-status:[ ]*" "" regex "${line}")
  if(NOT err MATCHES "${regex}")
    message(FATAL_ERROR "closing status does not match: ${regex}")
  endif()
endforeach()
# Screenshots the scenario took are in its working folder.
file(STRINGS ${SCRIPT} shot_lines REGEX "^screenshot ")
foreach(line IN LISTS shot_lines)
  string(REGEX REPLACE "^screenshot[ ]+" "" shot "${line}")
  get_filename_component(shot "${shot}" ABSOLUTE BASE_DIR ${WORK})
  if(NOT EXISTS "${shot}")
    message(FATAL_ERROR "the screenshot ${shot} was not written")
  endif()
  file(SIZE "${shot}" size)
  if(size EQUAL 0)
    message(FATAL_ERROR "the screenshot ${shot} is empty")
  endif()
endforeach()
