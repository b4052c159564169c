# The installed headers. The sources include each other from the project root
# ("records/checks.h", "auxlib/spline.h"); an installed header lives one
# level down, in <prefix>/include/quelbrook/, so that a program includes
# <quelbrook/auxlib/spline.h> with only <prefix>/include on its path, and a
# folder of its own named records/, util/ or auxlib/ is never taken for ours.
#
# qb_public_headers() writes a copy of every public header into
# QB_PUBLIC_INCLUDE_DIR/quelbrook/ at configure time, its includes of
# records/, util/ and auxlib/ rewritten to quelbrook/records/, quelbrook/util/
# and quelbrook/auxlib/, and installs
# those copies. The exported libraries name QB_PUBLIC_INCLUDE_DIR in their
# build interface as well, so that the examples built with the project include
# the headers as an outside program does.
include_guard(GLOBAL)

set(QB_PUBLIC_INCLUDE_DIR ${PROJECT_BINARY_DIR}/include)

# Project folders whose headers an installed header may include.
set(QB_PUBLIC_HEADER_FOLDERS records util auxlib)

# The headers included by one line of a header: `#include "folder/name.h"`.
set(QB_INCLUDE_LINE "[ \t]*#[ \t]*include[ \t]*\"")

# Sets `out` to the headers `root`... and every project header they include,
# directly or through another one: paths relative to the project root, sorted.
# A public header that includes a project header outside
# QB_PUBLIC_HEADER_FOLDERS fails the configure step.
function(qb_header_closure out)
  set(pending ${ARGN})
  set(found "")
  list(JOIN QB_PUBLIC_HEADER_FOLDERS "|" folders)
  while(pending)
    list(POP_FRONT pending header)
    if(header IN_LIST found)
      continue()
    endif()
    if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${header})
      message(FATAL_ERROR "public header ${header} does not exist")
    endif()
    list(APPEND found ${header})
    file(STRINGS ${PROJECT_SOURCE_DIR}/${header} lines REGEX "^${QB_INCLUDE_LINE}")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^${QB_INCLUDE_LINE}([^\"]*)\".*$" "\\1" included "${line}")
      if(included MATCHES "^(${folders})/")
        list(APPEND pending ${included})
      else()
        message(FATAL_ERROR "public header ${header} includes \"${included}\", "
          "which is not a header of ${QB_PUBLIC_HEADER_FOLDERS} and would not be installed")
      endif()
    endforeach()
  endwhile()
  list(SORT found)
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Makes the installed form of the headers `root`... and of every header they
# include (component quelbrook_sdk); the configure step runs again when one
# of them changes.
function(qb_public_headers)
  qb_header_closure(headers ${ARGN})
  list(JOIN QB_PUBLIC_HEADER_FOLDERS "|" folders)
  set(written "")
  foreach(header IN LISTS headers)
    set(source ${PROJECT_SOURCE_DIR}/${header})
    set(copy ${QB_PUBLIC_INCLUDE_DIR}/quelbrook/${header})
    set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
    # A leading newline lets the first line match as every other does.
    file(READ ${source} text)
    string(REGEX REPLACE "(\n${QB_INCLUDE_LINE})(${folders})/" "\\1quelbrook/\\2/" text "\n${text}")
    string(SUBSTRING "${text}" 1 -1 text)
    # Written only when it changed, so that what includes it is not rebuilt.
    set(old "")
    if(EXISTS ${copy})
      file(READ ${copy} old)
    endif()
    if(NOT old STREQUAL text)
      file(WRITE ${copy} "${text}")
    endif()
    list(APPEND written ${copy})
    get_filename_component(folder ${header} DIRECTORY)
    install(FILES ${copy} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/quelbrook/${folder}
      COMPONENT quelbrook_sdk)
  endforeach()
  # A header that is no longer public must not be found in the build tree.
  file(GLOB_RECURSE copies ${QB_PUBLIC_INCLUDE_DIR}/quelbrook/*)
  foreach(copy IN LISTS copies)
    if(NOT copy IN_LIST written)
      file(REMOVE ${copy})
    endif()
  endforeach()
endfunction()
