# 32-bit Windows (i686) with Debian's MinGW-w64; tests run under 32-bit Wine.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(KVT_MINGW_TRIPLE i686-w64-mingw32)
set(KVT_WINE_ARCH win32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
