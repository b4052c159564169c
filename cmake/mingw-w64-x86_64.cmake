# Cross build for 64-bit Windows (x86_64-w64-mingw32) with Debian's MinGW-w64
# compilers of the POSIX thread model (g++-mingw-w64-x86-64-posix). Every
# executable links statically, so quelbrook.exe and quelbrook-hyd.exe need no
# DLL beyond those that come with Windows. Programs of the build (the tests)
# run under wine, in a wine prefix of the build tree (cmake/wine-run.sh).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QB_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QB_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QB_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QB_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${QB_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# A DLL (the package consumer test builds one) carries the C++ runtime too.
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
# MinGW-w64's own printf family (C99, correctly rounded) rather than the
# system runtime's, wherever one is used: the programs format their numbers
# with std::to_chars, but some tests compare with printf.
set(CMAKE_CXX_FLAGS_INIT "-D__USE_MINGW_ANSI_STDIO=1")

if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(QB_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
  find_program(QB_WINE64 NAMES wine64 wine)
  if(QB_WINE64)
    set(CMAKE_CROSSCOMPILING_EMULATOR
        ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${QB_WINE64} ${CMAKE_BINARY_DIR}/wine-prefix)
  endif()
endif()
