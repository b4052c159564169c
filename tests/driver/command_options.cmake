# Runs PROGRAM (a quelbrook executable) with --version, --help and no argument,
# and checks each one's standard output, standard error and exit status.
# VERSION is the version --version must show; if it is not given, any
# version of three numbers is taken. EMULATOR (a list, may be empty) is put
# in front of the program: wine for a program of the Windows build.
if(NOT DEFINED VERSION)
  set(VERSION "[0-9]+\\.[0-9]+\\.[0-9]+")
else()
  string(REPLACE "." "\\." VERSION "${VERSION}")
endif()

function(check_run expected_status out_regex)
  execute_process(COMMAND ${EMULATOR} ${PROGRAM} ${ARGN}
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  if(NOT status STREQUAL expected_status OR NOT out MATCHES "${out_regex}")
    message(FATAL_ERROR "quelbrook ${ARGN}: status ${status} (expected ${expected_status}), "
      "output expected to match \"${out_regex}\".\nOutput:\n${out}\nErrors:\n${err}")
  endif()
  if(expected_status EQUAL 0 AND NOT err STREQUAL "")
    message(FATAL_ERROR "quelbrook ${ARGN} wrote on standard error:\n${err}")
  endif()
endfunction()

check_run(0 "^quelbrook ${VERSION}\n$" --version)
check_run(0 "^quelbrook: .*\nUsage: quelbrook <parameter file pathname>\n.*README\\.md.*docs/file-formats\\.md.*examples/demo.*/usr/share/doc/quelbrook.*\n  2  [^\n]*\n.*$" --help)
check_run(1 "^Usage: quelbrook <parameter file pathname>\n")
