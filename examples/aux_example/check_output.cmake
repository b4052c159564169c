# Runs PROGRAM on TABLE and compares its standard output with EXPECTED.
# EMULATOR (a list, may be empty) is put in front of the program.
execute_process(
  COMMAND ${EMULATOR} ${PROGRAM} ${TABLE} 1950 1954 FLOW STAGE
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "aux_example ended with status ${status}:\n${out}${err}")
endif()
file(READ ${EXPECTED} expected)
if(NOT out STREQUAL expected)
  message(FATAL_ERROR "aux_example output differs.\nExpected:\n${expected}\nGot:\n${out}")
endif()
