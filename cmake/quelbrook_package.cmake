# The installed package: the export set quelbrookTargets (quelbrook_records,
# quelbrook_util, quelbrook_aux), their public headers under
# <prefix>/include/quelbrook/, a config file, so that another project can
#   find_package(quelbrook REQUIRED)
#   target_link_libraries(app PRIVATE quelbrook::quelbrook_aux)
# and a pkg-config file for builds without CMake:
#   c++ app.cpp $(pkg-config --cflags --libs quelbrook)
# Everything belongs to the install component quelbrook_sdk.
include(CMakePackageConfigHelpers)

# The public headers: the one header of each exported library and every
# project header they include. The headers only the libraries' sources
# include (the record layer's buffers and system calls, the readers' field
# parsing) stay in the source tree.
qb_public_headers(auxlib/auxlib.h util/util.h records/records.h)

set(QB_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/quelbrook)

install(EXPORT quelbrookTargets
  NAMESPACE quelbrook::
  DESTINATION ${QB_PACKAGE_DIR}
  COMPONENT quelbrook_sdk)

configure_package_config_file(
  ${PROJECT_SOURCE_DIR}/cmake/quelbrookConfig.cmake.in
  ${PROJECT_BINARY_DIR}/cmake/quelbrookConfig.cmake
  INSTALL_DESTINATION ${QB_PACKAGE_DIR})
write_basic_package_version_file(
  ${PROJECT_BINARY_DIR}/cmake/quelbrookConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/cmake/quelbrookConfig.cmake
  ${PROJECT_BINARY_DIR}/cmake/quelbrookConfigVersion.cmake
  DESTINATION ${QB_PACKAGE_DIR}
  COMPONENT quelbrook_sdk)

# The libraries of the pkg-config file in link order, each before those it
# uses, as quelbrook_aux links them: a library met again moves behind the one
# that met it, with everything it links.
set(QB_PC_LIBS "")
set(pending quelbrook_aux)
while(pending)
  list(POP_FRONT pending library)
  list(REMOVE_ITEM QB_PC_LIBS ${library})
  list(APPEND QB_PC_LIBS ${library})
  get_target_property(links ${library} INTERFACE_LINK_LIBRARIES)
  if(NOT links)
    continue()
  endif()
  foreach(link IN LISTS links)
    # The build tree's options, and the folder markers of links made elsewhere.
    if(link MATCHES "^(\\$<BUILD_INTERFACE:|::@)")
      continue()
    elseif(NOT TARGET ${link})
      message(FATAL_ERROR "quelbrook.pc: ${library} links ${link}, not a library of the project")
    endif()
    list(APPEND pending ${link})
  endforeach()
endwhile()
set(names "")
foreach(library IN LISTS QB_PC_LIBS)
  get_target_property(name ${library} OUTPUT_NAME)
  if(NOT name)
    set(name ${library})
  endif()
  list(APPEND names -l${name})
endforeach()
list(JOIN names " " QB_PC_LIBS)

install(CODE "
  set(QB_PC_TEMPLATE \"${PROJECT_SOURCE_DIR}/cmake/quelbrook.pc.in\")
  set(QB_PC_STAGE \"${PROJECT_BINARY_DIR}/pkgconfig\")
  set(QB_PC_VERSION \"${PROJECT_VERSION}\")
  set(QB_PC_LIBS \"${QB_PC_LIBS}\")
  set(QB_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
  set(QB_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
  include(\"${PROJECT_SOURCE_DIR}/cmake/quelbrook_pkgconfig.cmake\")"
  COMPONENT quelbrook_sdk)
