# quelbrook_build_flags: the compile and link options of every quelbrook
# target, named here and nowhere else. Each library links it PUBLIC for the
# build tree only ($<BUILD_INTERFACE:...>), so the programs, tests, fuzz
# targets and examples built on a library compile and link with the same
# options, and the installed package passes none of them on. A target that
# links no library of the project links it itself (bench's launcher).
# qb_check_build_flags() fails the configure step when a target is left out.
include_guard(GLOBAL)

add_library(quelbrook_build_flags INTERFACE)

# Volumes must be bit-exact: the compiler may not fuse or reorder floating-point
# operations, on any compiler or build type.
target_compile_options(quelbrook_build_flags INTERFACE -ffp-contract=off -fno-fast-math)
# The libraries are position-independent (CMAKE_POSITION_INDEPENDENT_CODE), but
# a call from one of their functions to another stays a direct call that may be
# inlined: nothing replaces a function of theirs at run time.
target_compile_options(quelbrook_build_flags INTERFACE -fno-semantic-interposition)
target_compile_options(quelbrook_build_flags INTERFACE
  -Wall -Wextra -Wpedantic -Wconversion -Wold-style-cast -Wcast-qual)
if(QB_WERROR)
  target_compile_options(quelbrook_build_flags INTERFACE -Werror)
endif()

if(QB_SANITIZE)
  target_compile_options(quelbrook_build_flags INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(quelbrook_build_flags INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all)
endif()

if(QB_FUZZ)
  # The fuzz targets' libraries carry the fuzzer's coverage hooks and the
  # sanitizers; fuzz/ links the targets themselves with libFuzzer.
  target_compile_options(quelbrook_build_flags INTERFACE
    -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(quelbrook_build_flags INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all)
endif()

# True in `out` when `target` links quelbrook_build_flags, itself or through
# the targets it links.
function(qb_links_build_flags target out)
  set(${out} FALSE PARENT_SCOPE)
  set(pending ${target})
  set(seen "")
  while(pending)
    list(POP_FRONT pending t)
    if(t IN_LIST seen OR NOT TARGET ${t})
      continue()
    endif()
    list(APPEND seen ${t})
    get_target_property(aliased ${t} ALIASED_TARGET)
    if(aliased)
      list(APPEND pending ${aliased})
      continue()
    endif()
    if(t STREQUAL "quelbrook_build_flags")
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
    get_target_property(imported ${t} IMPORTED)
    if(imported)
      continue()
    endif()
    get_target_property(type ${t} TYPE)
    set(links "")
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(direct ${t} LINK_LIBRARIES)
      if(direct)
        list(APPEND links ${direct})
      endif()
    endif()
    get_target_property(interface ${t} INTERFACE_LINK_LIBRARIES)
    if(interface)
      list(APPEND links ${interface})
    endif()
    foreach(link IN LISTS links)
      # Links made from another folder come between ::@(folder) markers.
      if(link MATCHES "^::@")
        continue()
      endif()
      # Only the build tree's side of $<BUILD_INTERFACE:...> and $<LINK_ONLY:...>.
      string(REGEX REPLACE "^\\$<(BUILD_INTERFACE|LINK_ONLY):(.*)>$" "\\2" link "${link}")
      string(REGEX REPLACE "^\\$<(BUILD_INTERFACE|LINK_ONLY):(.*)>$" "\\2" link "${link}")
      list(APPEND pending ${link})
    endforeach()
  endwhile()
endfunction()

# Fails the configure step when a target that compiles or links, defined in
# `dir` or below it, does not link quelbrook_build_flags.
function(qb_check_build_flags dir)
  set(dirs ${dir})
  set(missing "")
  while(dirs)
    list(POP_FRONT dirs d)
    get_property(subdirs DIRECTORY ${d} PROPERTY SUBDIRECTORIES)
    # Sources from outside the project (GoogleTest built from its sources)
    # keep their own options.
    foreach(sub IN LISTS subdirs)
      cmake_path(IS_PREFIX dir "${sub}" NORMALIZE inside)
      if(inside)
        list(APPEND dirs ${sub})
      endif()
    endforeach()
    get_property(targets DIRECTORY ${d} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(t IN LISTS targets)
      get_target_property(type ${t} TYPE)
      if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
        qb_links_build_flags(${t} linked)
        if(NOT linked)
          list(APPEND missing ${t})
        endif()
      endif()
    endforeach()
  endwhile()
  if(missing)
    list(JOIN missing ", " names)
    message(FATAL_ERROR "These targets do not link quelbrook_build_flags (cmake/quelbrook_flags.cmake): ${names}")
  endif()
endfunction()
