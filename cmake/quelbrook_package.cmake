# The installed package: the export set quelbrookTargets (quelbrook_records,
# quelbrook_util, quelbrook_aux) and a config file, so that another project can
#   find_package(quelbrook REQUIRED)
#   target_link_libraries(app PRIVATE quelbrook::quelbrook_aux)
# Everything belongs to the install component quelbrook_sdk.
include(CMakePackageConfigHelpers)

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
