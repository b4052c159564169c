# Runs PROGRAM (a quelbrook executable) on the parameter file that the
# README's example of an error report was made from, one cut after its third
# line, and checks that standard error holds the example exactly, source lines
# and traceback included: a change that moves them shows here, not to a
# reader. README is the README.md of the tree, WORK a scratch folder for the
# run; EMULATOR (a list, may be empty) is put in front of the program.
file(READ "${README}" readme)
string(FIND "${readme}" "(status 2) looks like\n\n" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${README}: no example of an error report")
endif()
string(SUBSTRING "${readme}" ${at} -1 readme)
string(FIND "${readme}" "\n\n" start)
math(EXPR start "${start} + 2")
string(SUBSTRING "${readme}" ${start} -1 readme)
string(FIND "${readme}" "\n\n" end)
string(SUBSTRING "${readme}" 0 ${end} block)
# The example is indented by four blanks, as a block of code.
string(REGEX REPLACE "(^|\n)    " "\\1" expected "${block}\n")

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(WRITE "${WORK}/cut.par" "README example\n1.0\npoints.txt\n")
execute_process(COMMAND ${EMULATOR} ${PROGRAM} cut.par
  WORKING_DIRECTORY "${WORK}"
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
if(NOT status EQUAL 2 OR NOT out STREQUAL "" OR NOT err STREQUAL expected)
  message(FATAL_ERROR "quelbrook cut.par: status ${status} (expected 2)\n"
    "standard output:\n${out}\nstandard error:\n${err}\n"
    "the README's example (fix the example if the run is right):\n${expected}")
endif()
