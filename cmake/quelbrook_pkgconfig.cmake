# Run at install time (install(CODE) in quelbrook_package.cmake): writes
# quelbrook.pc for the prefix installed into and installs it in
# <libdir>/pkgconfig. The prefix is known only now: `cmake --install --prefix`
# and cpack (with CPACK_SET_DESTDIR) choose it after the configure step.
#
# Set by the caller: QB_PC_TEMPLATE, QB_PC_STAGE (a folder of the build tree),
# QB_PC_VERSION, QB_PC_LIBS, QB_LIBDIR and QB_INCLUDEDIR (as GNUInstallDirs
# gives them, relative to the prefix or absolute).
set(QB_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${QB_${dir}}")
    set(QB_PC_${dir} "${QB_${dir}}")
  else()
    set(QB_PC_${dir} "\${prefix}/${QB_${dir}}")
  endif()
endforeach()
if(IS_ABSOLUTE "${QB_LIBDIR}")
  set(destination "${QB_LIBDIR}/pkgconfig")
else()
  set(destination "${CMAKE_INSTALL_PREFIX}/${QB_LIBDIR}/pkgconfig")
endif()
# One staged file per destination, so that installs into other prefixes at
# the same time do not write each other's.
string(SHA1 key "$ENV{DESTDIR}${destination}")
configure_file("${QB_PC_TEMPLATE}" "${QB_PC_STAGE}/${key}/quelbrook.pc" @ONLY)
file(INSTALL DESTINATION "${destination}" TYPE FILE FILES "${QB_PC_STAGE}/${key}/quelbrook.pc")
