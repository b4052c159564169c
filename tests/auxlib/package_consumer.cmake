# Installs BUILD_DIR into WORK/prefix as a plain cmake --install does, builds
# EXAMPLE_DIR as an outside project against it with find_package(quelbrook),
# checks the program's output on its bundled table, and runs the installed
# quelbrook and quelbrook-hyd. A cross build gives its TOOLCHAIN file to the
# outside project too, names its programs with SUFFIX (.exe) and runs them
# through EMULATOR.
file(REMOVE_RECURSE ${WORK})
# The emulator as one argument of a cmake -D option.
string(REPLACE ";" "\\;" emulator_option "-DEMULATOR=${EMULATOR}")

function(run_step what)
  execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}):\n${out}${err}")
  endif()
endfunction()

run_step("install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK}/prefix)
set(toolchain "")
if(TOOLCHAIN)
  # Packages of a cross build are searched for in the target's root only:
  # the scratch prefix's is named.
  set(toolchain -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}
    -Dquelbrook_DIR=${WORK}/prefix/lib/cmake/quelbrook)
endif()
# The flags, when there are any, replace the toolchain's own (-static).
set(flags "")
if(FLAGS)
  set(flags "-DCMAKE_CXX_FLAGS=${FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${FLAGS}")
endif()
run_step("configure" ${CMAKE_COMMAND} -S ${EXAMPLE_DIR} -B ${WORK}/build -G ${GENERATOR} ${toolchain}
  -DCMAKE_PREFIX_PATH=${WORK}/prefix -DCMAKE_CXX_COMPILER=${CXX}
  -DCMAKE_BUILD_TYPE=${BUILD_TYPE} ${flags})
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

execute_process(COMMAND ${CMAKE_COMMAND} -DPROGRAM=${WORK}/build/aux_example${SUFFIX}
  ${emulator_option} -DTABLE=${EXAMPLE_DIR}/flows.txt -DEXPECTED=${EXAMPLE_DIR}/expected.txt
  -P ${EXAMPLE_DIR}/check_output.cmake RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the installed example's output differs")
endif()

# The programs: installed, and running from the prefix. quelbrook must show
# the version of the installed package.
set(bin ${WORK}/prefix/bin)
foreach(program quelbrook quelbrook-hyd)
  if(NOT EXISTS ${bin}/${program}${SUFFIX})
    message(FATAL_ERROR "${program} not installed in ${bin}")
  endif()
endforeach()
include(${package_dir}/quelbrookConfigVersion.cmake)
execute_process(COMMAND ${CMAKE_COMMAND}
  -DPROGRAM=${bin}/quelbrook${SUFFIX} ${emulator_option} -DVERSION=${PACKAGE_VERSION}
  -P ${CMAKE_CURRENT_LIST_DIR}/../driver/command_options.cmake
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "installed quelbrook failed (${status}):\n${out}${err}")
endif()
execute_process(COMMAND ${EMULATOR} ${bin}/quelbrook-hyd${SUFFIX} --help
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT out MATCHES "^Usage: quelbrook-hyd ")
  message(FATAL_ERROR "installed quelbrook-hyd --help: status ${status}\n${out}${err}")
endif()
