# Runs `rune check` on fixture files from the fixtures folder and compares its exit status
# and standard output with the expected ones.
#   -DRUNE=<executable> -DFIXTURES=<folder> -DFILES=<files, split by |> -DSTATUS=<n>
#   -DEXPECTED_OUT=<file>
string(REPLACE "|" ";" FILES "${FILES}")
execute_process(COMMAND ${RUNE} check ${FILES}
  WORKING_DIRECTORY ${FIXTURES}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(READ ${EXPECTED_OUT} want_out)
set(problems "")
if(NOT status STREQUAL STATUS)
  string(APPEND problems "exit status ${status}, expected ${STATUS}\n")
endif()
if(NOT out STREQUAL want_out)
  string(APPEND problems "standard output:\n${out}\nexpected:\n${want_out}\n")
endif()
if(NOT err STREQUAL "")
  string(APPEND problems "unexpected standard error:\n${err}\n")
endif()
if(problems)
  message(FATAL_ERROR "rune check ${FILES}\n${problems}")
endif()
