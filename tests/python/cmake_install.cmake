# Installs the build tree BUILD_DIR with cmake --install twice, into
# WORK/prefix (a prefix of its own) and with DESTDIR=WORK/root into the
# prefix /usr, and imports the package quelbrook with PYTHON from each place
# the install put it: the prefix's dist-packages (site-packages) folder of
# that Python, lib/python3/dist-packages for /usr on a Debian system.
file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${PYTHON} -c
    "import sys, sysconfig; v = '%d.%d' % sys.version_info[:2]; deb = 'deb_system' in sysconfig.get_scheme_names(); print(('lib/python%s/dist-packages' if deb else 'lib/python%s/site-packages') % v); print('lib/python3/dist-packages' if deb else 'lib/python%s/site-packages' % v)"
  OUTPUT_VARIABLE dirs OUTPUT_STRIP_TRAILING_WHITESPACE)
string(REPLACE "\n" ";" dirs "${dirs}")
list(GET dirs 0 other_dir)
list(GET dirs 1 usr_dir)

function(check_import what site)
  if(NOT EXISTS ${site}/quelbrook/__init__.py)
    file(GLOB_RECURSE found LIST_DIRECTORIES false ${WORK}/*/__init__.py)
    message(FATAL_ERROR "${what}: no ${site}/quelbrook/__init__.py (installed: ${found})")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env PYTHONPATH=${site} ${PYTHON} -c
      "import quelbrook, sys; assert quelbrook.__file__.startswith(sys.argv[1]), quelbrook.__file__; h = quelbrook.read_hydrograph(sys.argv[2]); assert h.values.shape == (146, 13)"
      ${site} ${REALDATA}/mf2005/pump-double-stream.hmod
    RESULT_VARIABLE status ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what}: the installed package does not import and read:\n${err}")
  endif()
endfunction()

execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK}/prefix
    --component quelbrook_python
  RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install --prefix: ${err}")
endif()
check_import("cmake --install --prefix ${WORK}/prefix" ${WORK}/prefix/${other_dir})

execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${WORK}/root
    ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix /usr --component quelbrook_python
  RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install --prefix /usr: ${err}")
endif()
check_import("cmake --install --prefix /usr" ${WORK}/root/usr/${usr_dir})
