# Makes the Windows zip of BUILD_DIR with CPACK in WORK, unpacks it into
# WORK/root, checks that it holds the two programs, the README with docs/ and
# the demo and nothing else, and runs the demo from it as its README says, from
# a command prompt in a folder of one's own: examples\demo\run-demo.cmd under
# cmd, through EMULATOR (wine). Its outputs must be byte for byte those of the
# source tree's examples/demo/run-demo.sh run with the zip's programs.
# VERSION is the project version; SOURCE_DIR is the source tree.
include(${CMAKE_CURRENT_LIST_DIR}/installed_demo.cmake)
file(REMOVE_RECURSE ${WORK})

qb_run_in(${WORK} "cpack" ${CPACK} -G ZIP --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK}/cpack)
file(GLOB zips ${WORK}/cpack/*.zip)
list(LENGTH zips count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "cpack made ${count} zip files in ${WORK}/cpack: ${zips}")
endif()
get_filename_component(name ${zips} NAME_WLE)
if(NOT name STREQUAL "quelbrook-${VERSION}-win64")
  message(FATAL_ERROR "the zip is ${zips}, not quelbrook-${VERSION}-win64.zip")
endif()
qb_run_in(${WORK}/root "unpacking the zip" ${CMAKE_COMMAND} -E tar xf ${zips})
set(top ${WORK}/root/${name})

# Exactly the programs, the documents and the demo.
set(expected bin/quelbrook.exe bin/quelbrook-hyd.exe ${QB_DOC_FILES})
foreach(file IN LISTS QB_DEMO_FILES ITEMS run-demo.cmd)
  list(APPEND expected examples/demo/${file})
endforeach()
foreach(c IN LISTS QB_DEMO_CASES)
  list(APPEND expected examples/demo/${c}.csv)
endforeach()
file(GLOB_RECURSE held RELATIVE ${top} ${top}/*)
list(SORT held)
list(SORT expected)
if(NOT held STREQUAL expected)
  list(JOIN held "\n  " held)
  list(JOIN expected "\n  " expected)
  message(FATAL_ERROR "${zips} holds\n  ${held}\nand should hold\n  ${expected}")
endif()
set(sources "")
set(installed "")
foreach(file IN LISTS QB_DEMO_FILES)
  list(APPEND sources examples/demo/${file})
  list(APPEND installed examples/demo/${file})
endforeach()
qb_check_installed(${top} "${QB_DOC_FILES};${sources}" "${QB_DOC_FILES};${installed}")
# cmd reads batch files of CR LF lines: no line feed without its carriage
# return (read as hex digits, two a byte, since file(READ) of the text gives
# CR LF as LF).
file(READ ${top}/examples/demo/run-demo.cmd script HEX)
string(REPLACE "0d0a" "" bare "${script}")
if(bare MATCHES "^(..)*0a" OR NOT script MATCHES "0d0a$")
  message(FATAL_ERROR "examples/demo/run-demo.cmd of the zip has lines that do not end in CR LF")
endif()

# The demo from a command prompt elsewhere: it writes in quelbrook-demo there.
qb_run_in(${WORK}/prompt "examples\\demo\\run-demo.cmd of the zip" ${EMULATOR} cmd /c
  ..\\root\\${name}\\examples\\demo\\run-demo.cmd)
if(NOT out MATCHES "\nReport: +[A-Za-z]:[^\n]*\\\\prompt\\\\quelbrook-demo\\\\demo-report\\.htm\r?\n")
  message(FATAL_ERROR "run-demo.cmd names no report in prompt\\quelbrook-demo:\n${out}")
endif()
list(JOIN EMULATOR " " emulator)
qb_run_in(${WORK} "examples/demo/run-demo.sh of the source tree" ${CMAKE_COMMAND} -E env
  QB_DEMO_QUELBROOK=${top}/bin/quelbrook.exe QB_DEMO_HYD=${top}/bin/quelbrook-hyd.exe
  "QB_DEMO_EMULATOR=${emulator}" bash ${SOURCE_DIR}/examples/demo/run-demo.sh ${WORK}/source)
qb_compare_demo_runs(${WORK}/source ${WORK}/prompt/quelbrook-demo)
