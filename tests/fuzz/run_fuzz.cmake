# One fuzz test: a libFuzzer smoke run (a fixed number of inputs from a fixed
# seed, new inputs kept in a fresh work folder, never in the source tree) or,
# in a build without libFuzzer, every seed and regression input once.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/new ${WORK}/findings)
set(dirs)
foreach(d IN LISTS INPUTS)
  if(IS_DIRECTORY ${d})
    list(APPEND dirs ${d})
  endif()
endforeach()
if(LIBFUZZER)
  execute_process(COMMAND ${HARNESS} -runs=${RUNS} -seed=1 -max_len=${MAX_LEN} -timeout=60 -rss_limit_mb=4096
                          -print_final_stats=1 ${OPTIONS} -artifact_prefix=${WORK}/findings/ ${WORK}/new ${dirs}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
else()
  execute_process(COMMAND ${HARNESS} ${dirs} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
endif()
message("${out}")
if(NOT rc EQUAL 0)
  file(GLOB found ${WORK}/findings/*)
  message(FATAL_ERROR "harness failed (${rc}); input kept: ${found}\n"
                      "Fix the fault, then add the input to tests/fuzz/regressions/ under a name saying what it shows.")
endif()
