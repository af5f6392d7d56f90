# cmake -DTOOL=... -DARG=... -DIN=... -DOUT=... -P filter.cmake
# Runs TOOL ARG with IN as standard input and OUT as standard output.
execute_process(COMMAND "${TOOL}" "${ARG}" INPUT_FILE "${IN}" OUTPUT_FILE "${OUT}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  file(REMOVE "${OUT}")
  message(FATAL_ERROR "${TOOL} ${ARG} < ${IN} failed: ${rc}")
endif()
