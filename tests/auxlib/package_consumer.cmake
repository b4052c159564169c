# Installs the quelbrook_sdk component of BUILD_DIR into WORK/prefix, builds
# EXAMPLE_DIR as an outside project against it with find_package(quelbrook),
# and checks the program's output on its bundled table.
file(REMOVE_RECURSE ${WORK})

function(run_step what)
  execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}):\n${out}${err}")
  endif()
endfunction()

run_step("install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK}/prefix
  --component quelbrook_sdk)
run_step("configure" ${CMAKE_COMMAND} -S ${EXAMPLE_DIR} -B ${WORK}/build -G ${GENERATOR}
  -DCMAKE_PREFIX_PATH=${WORK}/prefix -DCMAKE_CXX_COMPILER=${CXX}
  -DCMAKE_BUILD_TYPE=${BUILD_TYPE} "-DCMAKE_CXX_FLAGS=${FLAGS}"
  "-DCMAKE_EXE_LINKER_FLAGS=${FLAGS}")
run_step("build" ${CMAKE_COMMAND} --build ${WORK}/build)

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
