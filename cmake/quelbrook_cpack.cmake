set(CPACK_PACKAGE_NAME quelbrook)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "annual water accounting from groundwater-model hydrograph files")

if(WIN32)
  # The Windows zip: `cpack -G ZIP` in the build tree makes
  # quelbrook-<version>-win64.zip with bin/quelbrook.exe, bin/quelbrook-hyd.exe,
  # README.md, docs/file-formats.md, the README's picture docs/chart.png and
  # the demo in examples/demo (docs/CMakeLists.txt, examples/CMakeLists.txt):
  # the install component quelbrook_programs, without the library's files.
  set(CPACK_PACKAGE_VENDOR quelbrook)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};quelbrook_programs;/")
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CPACK_SYSTEM_NAME win64)
  else()
    set(CPACK_SYSTEM_NAME win32)
  endif()
  set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${CPACK_PACKAGE_VERSION}-${CPACK_SYSTEM_NAME})
  include(CPack)
  return()
endif()

# The Debian package: `cpack -G DEB` in the build tree makes
# quelbrook_<version>_<architecture>.deb of everything the project installs,
# the programs and their manual pages, the README, docs/ and the demo (in
# share/doc/quelbrook) as well as the library, its headers, the CMake package
# and quelbrook.pc (component quelbrook_sdk), under /usr.
set(CPACK_PACKAGE_DESCRIPTION
  "quelbrook turns the hydrograph files of a reference run and up to five
impact runs of a groundwater model into an annual water-accounting report
in HTML, with term files on request. quelbrook-hyd shows what a hydrograph
file holds and makes and converts hydrograph files. The documents and a demo
run are in /usr/share/doc/quelbrook. The package also holds
quelbrook_aux, a C++ library of auxiliary readers and numeric routines,
with its headers, a CMake package and a pkg-config file.")
set(QB_PACKAGE_CONTACT "quelbrook maintainers <maintainers@quelbrook.invalid>" CACHE STRING
  "The maintainer named in the Debian package")
set(CPACK_PACKAGE_CONTACT "${QB_PACKAGE_CONTACT}")
set(CPACK_GENERATOR DEB)
# The install step sees the package's prefix /usr as CMAKE_INSTALL_PREFIX,
# with the staging folder as DESTDIR: quelbrook.pc is written for /usr.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
# The shared libraries the programs need, with their versions, where
# dpkg-shlibdeps (dpkg-dev) can tell them; the names alone otherwise.
find_program(QB_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(QB_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6")
endif()
# The Python module (where it is built) needs numpy; pandas gives its tables
# as DataFrames.
if(QB_PYTHON_BUILT)
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "python3, python3-numpy")
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS "python3-pandas, python3-matplotlib")
endif()
include(CPack)
