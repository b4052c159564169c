# Makes the Debian package of BUILD_DIR with CPACK in WORK, unpacks it into
# WORK/root with dpkg -x, checks what it holds, runs quelbrook and
# quelbrook-hyd from there (their options and a small whole run: a CSV table
# made into a hydrograph file and accounted), runs the installed demo as its
# README says (its outputs byte for byte those of the source tree's demo
# script with the same programs) and renders both manual pages with man -l.
# VERSION is the project version; BINDIR, LIBDIR, INCLUDEDIR, MANDIR and
# DOCDIR are the install folders under the package's prefix /usr; SOURCE_DIR
# is the source tree.
include(${CMAKE_CURRENT_LIST_DIR}/installed_demo.cmake)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/run)

# Runs the command ARGN in WORK/run; `out` is its standard output.
function(run_step what)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${WORK}/run
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}):\n${out}${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

run_step("cpack" ${CPACK} -G DEB --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK}/cpack)
file(GLOB debs ${WORK}/cpack/*.deb)
list(LENGTH debs count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "cpack made ${count} .deb files in ${WORK}/cpack: ${debs}")
endif()
run_step("dpkg-deb -f" dpkg-deb -f ${debs} Package Version)
if(NOT out STREQUAL "Package: quelbrook\nVersion: ${VERSION}\n")
  message(FATAL_ERROR "the package's control fields:\n${out}")
endif()
run_step("dpkg -x" dpkg -x ${debs} ${WORK}/root)

# Both programs, the library with its headers, and its package files.
set(usr ${WORK}/root/usr)
foreach(file
    ${BINDIR}/quelbrook ${BINDIR}/quelbrook-hyd
    ${LIBDIR}/libquelbrook_aux.a ${LIBDIR}/libquelbrook_util.a ${LIBDIR}/libquelbrook_records.a
    ${INCLUDEDIR}/quelbrook/auxlib/auxlib.h ${INCLUDEDIR}/quelbrook/records/run_end.h
    ${LIBDIR}/cmake/quelbrook/quelbrookConfig.cmake
    ${LIBDIR}/cmake/quelbrook/quelbrookConfigVersion.cmake
    ${LIBDIR}/cmake/quelbrook/quelbrookTargets.cmake
    ${LIBDIR}/pkgconfig/quelbrook.pc
    ${MANDIR}/man1/quelbrook.1 ${MANDIR}/man1/quelbrook-hyd.1)
  if(NOT EXISTS ${usr}/${file})
    message(FATAL_ERROR "the package holds no /usr/${file}")
  endif()
endforeach()
# quelbrook.pc names the prefix the package installs into, not the folder
# cpack staged it in.
file(STRINGS ${usr}/${LIBDIR}/pkgconfig/quelbrook.pc prefix REGEX "^prefix=")
if(NOT prefix STREQUAL "prefix=/usr")
  message(FATAL_ERROR "quelbrook.pc of the package: ${prefix}, not prefix=/usr")
endif()

# The programs as unpacked.
set(quelbrook ${usr}/${BINDIR}/quelbrook)
set(hyd ${usr}/${BINDIR}/quelbrook-hyd)
run_step("quelbrook --version, --help and no argument" ${CMAKE_COMMAND}
  -DPROGRAM=${quelbrook} -DVERSION=${VERSION} -P ${COMMAND_OPTIONS})
run_step("quelbrook-hyd --help" ${hyd} --help)
if(NOT out MATCHES "^Usage: quelbrook-hyd ")
  message(FATAL_ERROR "quelbrook-hyd --help:\n${out}")
endif()

# A whole run: one gage whose flow of 435600 cubic feet a day for 24 steps of
# a day is 10 acre-feet a step, 240 in the one accounting year 2000.
set(table "# itmuni 4\ntime,GAGE A\n0,0\n")
foreach(day RANGE 1 24)
  string(APPEND table "${day},435600\n")
endforeach()
file(WRITE ${WORK}/run/reference.csv "${table}")
file(WRITE ${WORK}/run/points.txt "\"*Main at A\" \"+GAGE A\"\n")
file(WRITE ${WORK}/run/run.par
  "package test\n1.0\npoints.txt\n0\nreference.hyd\nreport.htm\nn\n0 2000 2000 2000 1 0\nreference.trm\n")
run_step("quelbrook-hyd from-csv" ${hyd} from-csv reference.csv reference.hyd)
run_step("quelbrook run.par" ${quelbrook} run.par)
# (file(READ) gives the CR LF line ends of both files as LF.)
file(READ ${WORK}/run/report.htm report)
if(NOT report MATCHES "<td>2000</td>\r?\n<td> *240</td>")
  message(FATAL_ERROR "report.htm holds no volume of 240 for 2000:\n${report}")
endif()
file(READ ${WORK}/run/reference.trm terms)
if(NOT terms MATCHES "\n +240\\.00\r?\n$")
  message(FATAL_ERROR "reference.trm ends without the volume 240.00:\n${terms}")
endif()

# The README and docs/ in /usr/share/doc/quelbrook, and the demo in its
# examples/demo with the script that runs it.
set(doc ${usr}/${DOCDIR})
qb_check_installed(${doc} "${QB_DOC_FILES}" "${QB_DOC_FILES}")
set(sources "")
set(installed "")
foreach(file IN LISTS QB_DEMO_FILES ITEMS run-demo.sh)
  list(APPEND sources examples/demo/${file})
  list(APPEND installed examples/demo/${file})
endforeach()
qb_check_installed(${doc} "${sources}" "${installed}")
qb_run_in(${WORK} "test -x run-demo.sh" test -x ${doc}/examples/demo/run-demo.sh)

# The installed demo as a reader of the manual page runs it, in a folder of
# one's own: it runs the programs of the package (those of usr/bin beside it)
# and writes in quelbrook-demo there.
qb_run_in(${WORK}/demo "the installed run-demo.sh" bash ${doc}/examples/demo/run-demo.sh)
string(FIND "${out}" "
Report:     ${WORK}/demo/quelbrook-demo/demo-report.htm
" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the installed run-demo.sh names no report in ${WORK}/demo/quelbrook-demo:
${out}")
endif()
qb_run_in(${WORK}/demo "examples/demo/run-demo.sh of the source tree" ${CMAKE_COMMAND} -E env
  QB_DEMO_QUELBROOK=${quelbrook} QB_DEMO_HYD=${hyd}
  bash ${SOURCE_DIR}/examples/demo/run-demo.sh ${WORK}/demo/source)
qb_compare_demo_runs(${WORK}/demo/source ${WORK}/demo/quelbrook-demo)

# The Python module, where the build has it (PYTHON, the system Python it is
# built for): its page in docs/ and the package quelbrook in the folder the
# system's Python looks in, imported from there to read a file the package's
# quelbrook-hyd made and to make the run above again.
if(PYTHON)
  qb_check_installed(${doc} docs/python.md docs/python.md)
  set(site ${usr}/lib/python3/dist-packages)
  if(NOT EXISTS ${site}/quelbrook/__init__.py)
    message(FATAL_ERROR "the package holds no /usr/lib/python3/dist-packages/quelbrook")
  endif()
  qb_run_in(${WORK}/run "the installed Python module" ${CMAKE_COMMAND} -E env PYTHONPATH=${site}
    ${PYTHON} -c "import quelbrook, sys
assert quelbrook.__file__.startswith(sys.argv[1]), quelbrook.__file__
h = quelbrook.read_hydrograph('reference.hyd')
assert h.labels == ['GAGE A'] and h.values.shape == (25, 1)
r = quelbrook.run('run.par')
assert r.volumes[0, 0, 0] == 240.0 and r.years == [2000], r.volumes
" ${site})
endif()

# The manual pages render without a warning of the formatter, and name the
# installed documents.
find_program(MAN man)
if(NOT MAN)
  message(STATUS "man is not installed: the manual pages are not rendered")
  return()
endif()
foreach(page quelbrook quelbrook-hyd)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env MANWIDTH=80 MANPAGER=cat PAGER=cat
      ${MAN} --warnings -l ${usr}/${MANDIR}/man1/${page}.1
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  string(TOUPPER ${page} title)
  if(NOT status EQUAL 0 OR err MATCHES "warning|error"
     OR NOT out MATCHES "^${title}\\(1\\).*\nEXIT STATUS\n.*\nEXAMPLES\n.*\nSEE ALSO\n.*README\\.md.*/usr/share/doc/quelbrook/.*quelbrook ${VERSION}")
    message(FATAL_ERROR "man -l ${page}.1: status ${status}\n${out}${err}")
  endif()
endforeach()
