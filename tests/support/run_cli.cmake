# Runs a command-line verb (`morvic test` by default) on fixtures and compares its exit status,
# standard output and standard error with the expected ones. Durations are written as "N ms"
# and the fixtures folder as "<fixtures>" before comparing, since both differ from run to run
# and machine to machine.
#   -DMORVIC=<executable> [-DVERB=<verb, default test>] -DFIXTURES=<folder>
#   -DARGS=<arguments after the verb, split by |> -DSTATUS=<n> -DEXPECTED_OUT=<file> [-DEXPECTED_ERR=<file>]
string(REPLACE "|" ";" ARGS "${ARGS}")
if(NOT DEFINED VERB)
  set(VERB test)
endif()
execute_process(COMMAND ${MORVIC} ${VERB} ${ARGS}
  WORKING_DIRECTORY ${FIXTURES}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)

function(normalised text into)
  string(REPLACE "${FIXTURES}" "<fixtures>" text "${text}")
  string(REGEX REPLACE "\\([0-9]+ ms\\)" "(N ms)" text "${text}")
  string(REGEX REPLACE " in [0-9]+ ms\n" " in N ms\n" text "${text}")
  set(${into} "${text}" PARENT_SCOPE)
endfunction()

normalised("${out}" out)
normalised("${err}" err)
file(READ ${EXPECTED_OUT} want_out)
set(problems "")
if(NOT status STREQUAL STATUS)
  string(APPEND problems "exit status ${status}, expected ${STATUS}\n")
endif()
if(NOT out STREQUAL want_out)
  string(APPEND problems "standard output:\n${out}\nexpected:\n${want_out}\n")
endif()
if(DEFINED EXPECTED_ERR)
  file(READ ${EXPECTED_ERR} want_err)
  if(NOT err STREQUAL want_err)
    string(APPEND problems "standard error:\n${err}\nexpected:\n${want_err}\n")
  endif()
elseif(NOT err STREQUAL "")
  string(APPEND problems "unexpected standard error:\n${err}\n")
endif()
if(problems)
  message(FATAL_ERROR "${MORVIC} ${VERB} ${ARGS}\n${problems}")
endif()
