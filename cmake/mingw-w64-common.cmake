# What both Windows toolchains share (mingw-w64-i686.cmake and
# mingw-w64-x86_64.cmake set KVT_MINGW_TRIPLE, CMAKE_SYSTEM_PROCESSOR and
# KVT_WINE_ARCH, then include this): Debian's MinGW-w64 in its posix-threads
# variant; programs built here run on Linux under Wine, which CTest uses as
# the emulator.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${KVT_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KVT_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KVT_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${KVT_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${KVT_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${KVT_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every program is linked statically: no MinGW runtime DLL has to be found
# next to it, under Wine or on a Windows machine.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Test programs run under Wine of the toolchain's width, in a prefix of the
# build tree that tests/wine/run-wine.sh makes on first use.
get_filename_component(KVT_SOURCE_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR
    /usr/bin/env KVT_WINE_ARCH=${KVT_WINE_ARCH} ${KVT_SOURCE_ROOT}/tests/wine/run-wine.sh
    ${CMAKE_BINARY_DIR}/wineprefix)
