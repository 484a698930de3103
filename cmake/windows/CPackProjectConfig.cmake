# Read by cpack as it runs, once per generator: which build tree gives which
# components (cmake/windows/Packaging.cmake). The other Windows build (the
# 64-bit one) gives its development files (sdk) to both packages, and to the
# zip whatever else its win component holds; the programs come from this
# build only.
if(CPACK_KVT_OTHER_BUILD AND NOT EXISTS "${CPACK_KVT_OTHER_BUILD}/cmake_install.cmake")
  message(FATAL_ERROR "No Windows build at ${CPACK_KVT_OTHER_BUILD}: build it first "
                      "(the zip and the installer carry both architectures)")
endif()

if(CPACK_GENERATOR STREQUAL "ZIP")
  # One tree, as the win and sdk components of each build lay it out.
  set(CPACK_INSTALL_CMAKE_PROJECTS "${CPACK_KVT_THIS_BUILD};kvt;win;/" "${CPACK_KVT_THIS_BUILD};kvt;sdk;/")
  if(CPACK_KVT_OTHER_BUILD)
    list(APPEND CPACK_INSTALL_CMAKE_PROJECTS "${CPACK_KVT_OTHER_BUILD};kvt;win;/"
                                             "${CPACK_KVT_OTHER_BUILD};kvt;sdk;/")
  endif()
elseif(CPACK_GENERATOR STREQUAL "NSIS")
  if(NOT CPACK_KVT_HAS_GUI)
    message(FATAL_ERROR "The installer needs kvt.exe: build with KVT_BUILD_GUI=ON")
  endif()
  set(CPACK_PACKAGE_FILE_NAME kvt-${CPACK_PACKAGE_VERSION}-setup)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  # "ALL": the components of CPACK_COMPONENTS_ALL; "other": those of
  # CPACK_COMPONENTS_OTHER.
  set(CPACK_INSTALL_CMAKE_PROJECTS "${CPACK_KVT_THIS_BUILD};kvt;ALL;/")
  if(CPACK_KVT_OTHER_BUILD)
    list(APPEND CPACK_INSTALL_CMAKE_PROJECTS "${CPACK_KVT_OTHER_BUILD};kvt;other;/")
    set(CPACK_COMPONENTS_OTHER sdk)
  endif()
endif()
