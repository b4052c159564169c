# What the packages (deb_package.cmake, zip_package.cmake) must hold of the
# documents and the demo, and how a run of the installed demo is checked.

# The demo's cases, each a hydrograph file and a term file of a run.
set(QB_DEMO_CASES reference upland valley mound lining)

# Every file of `source_files` (paths relative to SOURCE_DIR) is in `doc_dir`
# at the path `installed_files` gives in the same place of its list, byte for
# byte.
function(qb_check_installed doc_dir source_files installed_files)
  foreach(source installed IN ZIP_LISTS source_files installed_files)
    if(NOT EXISTS ${doc_dir}/${installed})
      message(FATAL_ERROR "the package holds no ${installed} in ${doc_dir}")
    endif()
    file(SHA256 ${SOURCE_DIR}/${source} want)
    file(SHA256 ${doc_dir}/${installed} have)
    if(NOT want STREQUAL have)
      message(FATAL_ERROR "${doc_dir}/${installed} differs from ${source} of the source tree")
    endif()
  endforeach()
endfunction()

# The README and the documents it links to, in the documents' folder as in the
# source tree; the demo's files that are the same on every system.
set(QB_DOC_FILES README.md docs/file-formats.md docs/chart.png)
set(QB_DEMO_FILES README.md demo.par points.txt hydrographs.awk)

# Runs the command ARGN in `dir` (made first); `out` is its standard output.
function(qb_run_in dir what)
  file(MAKE_DIRECTORY ${dir})
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${dir}
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}):\n${out}${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

# The outputs of the demo run in `actual` are byte for byte those of the run
# in `expected`: the hydrograph files, the report, the term files, the CSV
# table, the chart and the console log.
function(qb_compare_demo_runs expected actual)
  set(outputs demo-report.htm demo-table.csv demo-chart.html console.txt)
  foreach(c IN LISTS QB_DEMO_CASES)
    list(APPEND outputs ${c}.hyd ${c}.trm)
  endforeach()
  foreach(output IN LISTS outputs)
    if(NOT EXISTS ${actual}/${output})
      message(FATAL_ERROR "the installed demo wrote no ${output} in ${actual}")
    endif()
    file(SHA256 ${expected}/${output} want)
    file(SHA256 ${actual}/${output} have)
    if(NOT want STREQUAL have)
      message(FATAL_ERROR "${actual}/${output} differs from ${expected}/${output}")
    endif()
  endforeach()
endfunction()
