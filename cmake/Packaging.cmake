# Packages, with CPack: on Linux the Debian packages, one per install
# component (cmake/Install.cmake); for Windows a zip of the programs, the DLL
# and what a C programmer needs, and an installer (cmake/windows/). The
# Debian packages install under /usr whatever the build's prefix; the
# `package` preset also sets the prefix to /usr, which gives the library
# Debian's multiarch directory (lib/<triplet>/; lib/ from a build for
# /usr/local). Run `cpack` in the build tree.

set(KVT_MAINTAINER_EMAIL "kvt-archiver@example.org" CACHE STRING
    "The mail address of the packages' maintainer, the KVT archiver team")
set(KVT_MAINTAINER "KVT archiver team <${KVT_MAINTAINER_EMAIL}>")
set(KVT_DEBIAN_REVISION 1 CACHE STRING "The Debian revision of the packages")

set(CPACK_PACKAGE_NAME kvt)
set(CPACK_PACKAGE_VENDOR "KVT archiver team")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_STRIP_FILES ON)
# The license, BSD-2-Clause: the Windows installer shows it; the zip and
# the Debian packages carry it below.
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)

if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/windows/Packaging.cmake)
  return()
endif()

set(KVT_DEBIAN_VERSION ${PROJECT_VERSION}-${KVT_DEBIAN_REVISION})
execute_process(COMMAND date -u -R -d "${KVT_RELEASE_DATE} 12:00"
                OUTPUT_VARIABLE KVT_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE date_status)
if(NOT date_status EQUAL 0)
  message(FATAL_ERROR "date cannot read the release date '${KVT_RELEASE_DATE}'")
endif()

# Each Debian package carries the copyright file (machine-readable, with the
# license) and the changelog in /usr/share/doc/PACKAGE; they go into the
# packages only (EXCLUDE_FROM_ALL: a plain install does not put them in place).
set(kvt_debian_dir ${CMAKE_BINARY_DIR}/packaging/debian)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/copyright.in ${kvt_debian_dir}/copyright @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${kvt_debian_dir}/changelog.Debian @ONLY)
execute_process(COMMAND ${KVT_GZIP} -9nf ${kvt_debian_dir}/changelog.Debian RESULT_VARIABLE gzip_status)
if(NOT KVT_GZIP OR NOT gzip_status EQUAL 0)
  message(FATAL_ERROR "gzip is needed for the Debian packages' changelog")
endif()

set(kvt_lib_package libkvtunit${KVT_LIBRARY_VERSION_MAJOR})
set(CPACK_COMPONENTS_ALL tool lib dev python)
if(KVT_BUILD_GUI)
  list(APPEND CPACK_COMPONENTS_ALL gui)
endif()
set(kvt_package_tool kvttool)
set(kvt_package_gui kvt)
set(kvt_package_lib ${kvt_lib_package})
set(kvt_package_dev libkvtunit-dev)
set(kvt_package_python python3-kvtunit)
foreach(component IN LISTS CPACK_COMPONENTS_ALL)
  install(FILES ${kvt_debian_dir}/copyright ${kvt_debian_dir}/changelog.Debian.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${kvt_package_${component}}
          PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
          COMPONENT ${component} EXCLUDE_FROM_ALL)
endforeach()

# Each package's description is its own (its first line the synopsis).
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${KVT_DEBIAN_REVISION})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${KVT_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SOURCE kvt)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# Dependencies from the binaries' own needs (dpkg-shlibdeps); the library's
# package declares what it provides (shlibs) and triggers ldconfig.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")

set(CPACK_DEBIAN_TOOL_PACKAGE_NAME kvttool)
set(CPACK_DEBIAN_TOOL_DESCRIPTION "list, extract and create KVT archives from the command line
A KVT archive holds a tree of files in one uncompressed file. kvttool makes
an archive from the files below a directory that fit a mask, lists an
archive, and extracts it; extraction never writes outside its target.")

set(CPACK_DEBIAN_GUI_PACKAGE_NAME kvt)
set(CPACK_DEBIAN_GUI_DESCRIPTION "list, extract and create KVT archives in a window
A KVT archive holds a tree of files in one uncompressed file. kvt is the
archiver's window program: it creates, lists and extracts archives, showing
each member as it goes, and opens .kvt files from the desktop.")

set(CPACK_DEBIAN_LIB_PACKAGE_NAME ${kvt_lib_package})
set(CPACK_DEBIAN_LIB_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_LIB_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/debian/triggers)
set(CPACK_DEBIAN_LIB_DESCRIPTION "library to list, extract and create KVT archives
A KVT archive holds a tree of files in one uncompressed file. This is the
archive engine as a shared library with a plain C interface, for programs
that read and write KVT archives.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libkvtunit-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "${kvt_lib_package} (= ${KVT_DEBIAN_VERSION})")
set(CPACK_DEBIAN_DEV_DESCRIPTION "library to list, extract and create KVT archives - development files
A KVT archive holds a tree of files in one uncompressed file. This package
holds what programs that use the kvtunit library are built with: the C
header, the pkg-config file, the CMake package and the manual page.")

set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-kvtunit)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3:any, ${kvt_lib_package} (>= ${KVT_DEBIAN_VERSION})")
set(CPACK_DEBIAN_PYTHON_DESCRIPTION "Python module to list, extract and create KVT archives
A KVT archive holds a tree of files in one uncompressed file. The module
kvtunit gives Python programs the kvtunit library through ctypes: listing,
extraction and creation, with progress functions and errors as exceptions.")

include(CPack)
