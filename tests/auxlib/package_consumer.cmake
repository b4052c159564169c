# Installs BUILD_DIR into WORK/prefix as a plain cmake --install does, builds
# EXAMPLE_DIR as an outside project against it with find_package(quelbrook),
# checks the program's output on its bundled table, and runs the installed
# quelbrook and quelbrook-hyd.
file(REMOVE_RECURSE ${WORK})

function(run_step what)
  execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}):\n${out}${err}")
  endif()
endfunction()

run_step("install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK}/prefix)
run_step("configure" ${CMAKE_COMMAND} -S ${EXAMPLE_DIR} -B ${WORK}/build -G ${GENERATOR}
  -DCMAKE_PREFIX_PATH=${WORK}/prefix -DCMAKE_CXX_COMPILER=${CXX}
  -DCMAKE_BUILD_TYPE=${BUILD_TYPE} "-DCMAKE_CXX_FLAGS=${FLAGS}"
  "-DCMAKE_EXE_LINKER_FLAGS=${FLAGS}")
run_step("build" ${CMAKE_COMMAND} --build ${WORK}/build)

# The package must have come from the scratch prefix, not from elsewhere on the system.
file(STRINGS ${WORK}/build/CMakeCache.txt package_dir REGEX "^quelbrook_DIR:")
string(REGEX REPLACE "^[^=]*=" "" package_dir "${package_dir}")
string(FIND "${package_dir}" "${WORK}/prefix/" at)
if(NOT at EQUAL 0)
  message(FATAL_ERROR "quelbrook package found at ${package_dir}, not in ${WORK}/prefix")
endif()

foreach(header auxlib/auxlib.h util/strings.h util/records/records.h)
  if(NOT EXISTS ${WORK}/prefix/include/quelbrook/${header})
    message(FATAL_ERROR "header ${header} not installed")
  endif()
endforeach()

execute_process(COMMAND ${CMAKE_COMMAND} -DPROGRAM=${WORK}/build/aux_example
  -DTABLE=${EXAMPLE_DIR}/flows.txt -DEXPECTED=${EXAMPLE_DIR}/expected.txt
  -P ${EXAMPLE_DIR}/check_output.cmake RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the installed example's output differs")
endif()

# The programs: installed, and running from the prefix. quelbrook must show
# the version of the installed package.
set(bin ${WORK}/prefix/bin)
foreach(program quelbrook quelbrook-hyd)
  if(NOT EXISTS ${bin}/${program})
    message(FATAL_ERROR "${program} not installed in ${bin}")
  endif()
endforeach()
include(${package_dir}/quelbrookConfigVersion.cmake)
run_step("installed quelbrook" ${CMAKE_COMMAND}
  -DPROGRAM=${bin}/quelbrook -DVERSION=${PACKAGE_VERSION}
  -P ${CMAKE_CURRENT_LIST_DIR}/../driver/command_options.cmake)
execute_process(COMMAND ${bin}/quelbrook-hyd --help
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT out MATCHES "^Usage: quelbrook-hyd ")
  message(FATAL_ERROR "installed quelbrook-hyd --help: status ${status}\n${out}${err}")
endif()
