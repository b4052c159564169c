# Checks that each program of PROGRAMS (a list of Windows executables) needs
# no DLL beyond those that come with Windows: the DLL names in its import
# table, as OBJDUMP -p shows them, must all be of the system's.
cmake_minimum_required(VERSION 3.25)
set(system_dlls kernel32.dll msvcrt.dll advapi32.dll user32.dll ws2_32.dll shell32.dll
                ole32.dll bcrypt.dll ntdll.dll)
foreach(program IN LISTS PROGRAMS)
  execute_process(COMMAND ${OBJDUMP} -p ${program}
    OUTPUT_VARIABLE dump ERROR_VARIABLE err RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -p ${program} failed (${status}):\n${err}")
  endif()
  string(REGEX MATCHALL "DLL Name: [^\r\n]+" imports "${dump}")
  if(NOT imports)
    message(FATAL_ERROR "${program}: no import table found")
  endif()
  foreach(line IN LISTS imports)
    string(REGEX REPLACE "^DLL Name: *" "" dll "${line}")
    string(STRIP "${dll}" dll)
    string(TOLOWER "${dll}" lower)
    if(NOT lower IN_LIST system_dlls)
      message(FATAL_ERROR "${program} needs ${dll}, which does not come with Windows")
    endif()
  endforeach()
  message(STATUS "${program}: ${imports}")
endforeach()
