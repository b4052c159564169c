# The programs' package: `cpack -G ZIP` in the build tree gives
# quelbrook-VERSION-SYSTEM.zip (SYSTEM win64 for the Windows cross build)
# with bin/quelbrook, bin/quelbrook-hyd, README.md and docs/file-formats.md:
# the install component quelbrook_programs, without the libraries' package.
if(WIN32)
  set(QB_DOC_DESTINATION .)
else()
  set(QB_DOC_DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
install(FILES ${PROJECT_SOURCE_DIR}/README.md
  DESTINATION ${QB_DOC_DESTINATION} COMPONENT quelbrook_programs)
install(FILES ${PROJECT_SOURCE_DIR}/docs/file-formats.md
  DESTINATION ${QB_DOC_DESTINATION}/docs COMPONENT quelbrook_programs)

set(CPACK_PACKAGE_NAME quelbrook)
set(CPACK_PACKAGE_VENDOR quelbrook)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Annual water accounting from groundwater-model hydrograph files")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR ZIP)
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};quelbrook_programs;/")
if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(CPACK_SYSTEM_NAME win64)
elseif(WIN32)
  set(CPACK_SYSTEM_NAME win32)
else()
  set(CPACK_SYSTEM_NAME ${CMAKE_SYSTEM_NAME})
endif()
set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${CPACK_PACKAGE_VERSION}-${CPACK_SYSTEM_NAME})
include(CPack)
