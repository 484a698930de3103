# Read by cpack as it runs: the zip takes the other Windows build's files
# (its x64/ or x86/ folder) too, when that build is there.
if(CPACK_KVT_OTHER_BUILD)
  if(NOT EXISTS "${CPACK_KVT_OTHER_BUILD}/cmake_install.cmake")
    message(FATAL_ERROR "No Windows build at ${CPACK_KVT_OTHER_BUILD}: build it first "
                        "(the zip carries both architectures)")
  endif()
  list(APPEND CPACK_INSTALL_CMAKE_PROJECTS "${CPACK_KVT_OTHER_BUILD};kvt;win;/")
endif()
