# 64-bit Windows (x86-64) with Debian's MinGW-w64; tests run under 64-bit Wine.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KVT_MINGW_TRIPLE x86_64-w64-mingw32)
set(KVT_WINE_ARCH win64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
