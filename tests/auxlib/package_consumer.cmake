# Installs BUILD_DIR into WORK/prefix as a plain cmake --install does, builds
# EXAMPLE_DIR as an outside project against it with find_package(quelbrook),
# checks the program's output on its bundled table, and runs the installed
# quelbrook and quelbrook-hyd. Then builds CONSUMER_DIR, a project that sets
# no C++ standard and links the library into a shared object, and the same
# program again with nothing but `pkg-config --cflags --libs quelbrook` where
# pkg-config is installed. LIBDIR is the library folder under the prefix.
# A cross build gives its TOOLCHAIN file to the outside projects too, names
# its programs with SUFFIX (.exe) and runs them through EMULATOR.
file(REMOVE_RECURSE ${WORK})
# The emulator as one argument of a cmake -D option.
string(REPLACE ";" "\\;" emulator_option "-DEMULATOR=${EMULATOR}")
set(toolchain "")
if(TOOLCHAIN)
  # Packages of a cross build are searched for in the target's root only:
  # the scratch prefix's is named.
  set(toolchain -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}
    -Dquelbrook_DIR=${WORK}/prefix/lib/cmake/quelbrook)
endif()
# The flags, when there are any, replace the toolchain's own (-static).
set(flag_options "")
if(FLAGS)
  set(flag_options "-DCMAKE_CXX_FLAGS=${FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${FLAGS}"
    "-DCMAKE_SHARED_LINKER_FLAGS=${FLAGS}")
endif()

function(run_step what)
  execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}):\n${out}${err}")
  endif()
endfunction()

# Configures and builds the outside project in `source` in WORK/`build`
# against the scratch prefix, and sets package_dir to the folder the package
# was found in, which must be in the scratch prefix, not elsewhere on the
# system.
function(build_outside source build)
  run_step("configure ${build}" ${CMAKE_COMMAND} -S ${source} -B ${WORK}/${build} -G ${GENERATOR}
    ${toolchain} -DCMAKE_PREFIX_PATH=${WORK}/prefix -DCMAKE_CXX_COMPILER=${CXX}
    -DCMAKE_BUILD_TYPE=${BUILD_TYPE} ${flag_options})
  run_step("build ${build}" ${CMAKE_COMMAND} --build ${WORK}/${build})
  file(STRINGS ${WORK}/${build}/CMakeCache.txt dir REGEX "^quelbrook_DIR:")
  string(REGEX REPLACE "^[^=]*=" "" dir "${dir}")
  string(FIND "${dir}" "${WORK}/prefix/" at)
  if(NOT at EQUAL 0)
    message(FATAL_ERROR "quelbrook package found at ${dir}, not in ${WORK}/prefix")
  endif()
  set(package_dir ${dir} PARENT_SCOPE)
endfunction()

run_step("install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK}/prefix)
build_outside(${EXAMPLE_DIR} build)

# The public headers under quelbrook/; the record layer's own stay out.
set(includedir ${WORK}/prefix/include)
foreach(header auxlib/auxlib.h auxlib/spline.h util/strings.h records/records.h
               records/run_end.h)
  if(NOT EXISTS ${includedir}/quelbrook/${header})
    message(FATAL_ERROR "header ${header} not installed")
  endif()
endforeach()
foreach(header records/in_buffer.h records/out_buffer.h records/system_calls.h)
  if(EXISTS ${includedir}/quelbrook/${header})
    message(FATAL_ERROR "header ${header} installed, but no public header includes it")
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
# (execute_process directly: the emulator option keeps its escaped list.)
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

# The project without a C++ standard of its own, its shared object and its
# program. The consumer's build compiles every installed header on its own.
build_outside(${CONSUMER_DIR} consumer)
file(READ ${CONSUMER_DIR}/expected.txt expected)
function(check_consumer program)
  execute_process(COMMAND ${EMULATOR} ${program} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT out STREQUAL expected)
    message(FATAL_ERROR "${program}: status ${status}\nExpected:\n${expected}\nGot:\n${out}${err}")
  endif()
endfunction()
check_consumer(${WORK}/consumer/qb_consumer${SUFFIX})

# pkg-config describes the libraries for this machine's compilers, not for a
# cross build's.
if(TOOLCHAIN)
  message(STATUS "a cross build: the build with quelbrook.pc is left out")
  return()
endif()

# The same program built with the flags of quelbrook.pc alone: its include
# folder, its C++ standard and its libraries in link order.
find_program(PKG_CONFIG pkg-config)
if(NOT PKG_CONFIG)
  message(STATUS "pkg-config is not installed: the build with quelbrook.pc is left out")
  return()
endif()
set(pc_env ${CMAKE_COMMAND} -E env PKG_CONFIG_LIBDIR=${WORK}/prefix/${LIBDIR}/pkgconfig
  --unset=PKG_CONFIG_PATH)
execute_process(COMMAND ${pc_env} ${PKG_CONFIG} --variable=prefix quelbrook
  OUTPUT_VARIABLE pc_prefix OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT pc_prefix STREQUAL "${WORK}/prefix")
  message(FATAL_ERROR "quelbrook.pc: status ${status}, prefix \"${pc_prefix}\", "
    "not ${WORK}/prefix")
endif()
execute_process(COMMAND ${pc_env} ${PKG_CONFIG} --cflags --libs quelbrook
  OUTPUT_VARIABLE pc_flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "pkg-config --cflags --libs quelbrook: status ${status}")
endif()
separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
separate_arguments(flags UNIX_COMMAND "${FLAGS}")
run_step("build with quelbrook.pc" ${CXX} ${flags} ${CONSUMER_DIR}/main.cpp
  ${CONSUMER_DIR}/interpolate.cpp -o ${WORK}/pc_consumer ${pc_flags})
check_consumer(${WORK}/pc_consumer)
