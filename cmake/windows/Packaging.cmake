# The Windows packages, made in the 32-bit build tree (`cpack --preset win32`)
# from it and from the 64-bit one (KVT_WINDOWS_OTHER_BUILD):
#   - the zip kvt-VERSION-windows.zip: kvt-VERSION-windows/ with include/,
#     README.txt, LICENSE.txt and a folder per architecture (x86/ holds
#     kvt.exe); the components win and sdk of both builds;
#   - the installer kvt-VERSION-setup.exe (NSIS): kvt.exe (component gui),
#     kvttool.exe (tool, when built) and the development files (sdk, of both
#     builds: the DLLs, import libraries and .def in x86\ and x64\, the
#     header, the Python module), the Start menu's shortcut to kvt, the .kvt
#     file type and an uninstaller in Add/Remove Programs.
# Which build gives which component to which package is decided as cpack
# runs (the 64-bit build may be configured after this one):
# CPackProjectConfig.cmake beside this file.
set(KVT_WINDOWS_OTHER_BUILD "" CACHE PATH
    "The build tree of the other Windows architecture, packed into the same zip and installer")

set(CPACK_GENERATOR ZIP NSIS)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Create, list and extract KVT archives")
set(CPACK_PACKAGE_FILE_NAME kvt-${PROJECT_VERSION}-windows)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_KVT_THIS_BUILD "${CMAKE_BINARY_DIR}")
set(CPACK_KVT_OTHER_BUILD "${KVT_WINDOWS_OTHER_BUILD}")
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/CPackProjectConfig.cmake)
# Values reach cpack as written here (quotes, $ and all), for the NSIS lines.
set(CPACK_VERBATIM_VARIABLES ON)

# The README and the license with Windows line ends: both in the zip, the
# license also beside kvt.exe and on the installer's license page.
configure_file(${CMAKE_CURRENT_LIST_DIR}/README.txt.in
               ${CMAKE_BINARY_DIR}/packaging/README.txt @ONLY NEWLINE_STYLE CRLF)
configure_file(${PROJECT_SOURCE_DIR}/LICENSE
               ${CMAKE_BINARY_DIR}/packaging/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
install(FILES ${CMAKE_BINARY_DIR}/packaging/README.txt ${CMAKE_BINARY_DIR}/packaging/LICENSE.txt
        DESTINATION . COMPONENT win EXCLUDE_FROM_ALL)
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_BINARY_DIR}/packaging/LICENSE.txt)

# The installer. Its components: kvt (required: the file type and the
# shortcut lead to it), kvttool once the console program is built for
# Windows, and the development files, which can be left out.
set(CPACK_KVT_HAS_GUI OFF)
if(TARGET kvt)
  set(CPACK_KVT_HAS_GUI ON)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/LICENSE.txt DESTINATION ${CMAKE_INSTALL_BINDIR}
          COMPONENT gui)
endif()
set(CPACK_COMPONENTS_ALL gui)
if(TARGET kvttool)
  list(APPEND CPACK_COMPONENTS_ALL tool)
endif()
list(APPEND CPACK_COMPONENTS_ALL sdk)

set(CPACK_NSIS_PACKAGE_NAME "KVT archiver")
set(CPACK_NSIS_DISPLAY_NAME "KVT archiver ${PROJECT_VERSION}")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "KVT archiver")
# One entry in Add/Remove Programs whatever the version: a new version's
# installer removes the one before (silently too) and takes its place.
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY "KVT archiver")
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_NSIS_CONTACT ${KVT_MAINTAINER_EMAIL})
# Add/Remove Programs shows kvt.exe's icon (the programs lie at the top of
# the install folder: CMAKE_INSTALL_BINDIR is "." on Windows).
set(CPACK_NSIS_INSTALLED_ICON_NAME kvt.exe)
set(CPACK_NSIS_MUI_ICON ${CMAKE_BINARY_DIR}/gui/win32/glyphs/kvt.ico)
set(CPACK_NSIS_MUI_UNIICON ${CMAKE_BINARY_DIR}/gui/win32/glyphs/kvt.ico)
# The shortcut and the file type: the macros of cmake/windows/installer.nsh,
# included where CPack's script first lets a line in (CPACK_NSIS_DEFINES is
# CPack's own): above the first use of the macros, in the install section,
# and above the uninstall section.
set(CPACK_NSIS_EXTRA_PREINSTALL_COMMANDS "!define KVT_VENDOR \"${CPACK_PACKAGE_VENDOR}\"
!include \"${CMAKE_CURRENT_LIST_DIR}/installer.nsh\"")
set(CPACK_NSIS_CREATE_ICONS_EXTRA "!insertmacro KVT_CREATE_SHORTCUT")
set(CPACK_NSIS_DELETE_ICONS_EXTRA "!insertmacro KVT_DELETE_SHORTCUT
!insertmacro KVT_DELETE_VENDOR_KEY")
set(CPACK_NSIS_EXTRA_INSTALL_COMMANDS "!insertmacro KVT_REGISTER_FILE_TYPE")
set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS "!insertmacro KVT_UNREGISTER_FILE_TYPE")

include(CPack)

cpack_add_component(gui DISPLAY_NAME "kvt" REQUIRED
  DESCRIPTION "The window program: creates, lists and extracts archives; opens .kvt files.")
cpack_add_component(tool DISPLAY_NAME "kvttool"
  DESCRIPTION "The command-line program: kvttool archive.kvt -v lists an archive.")
cpack_add_component(sdk DISPLAY_NAME "Development files"
  DESCRIPTION "kvtunit.dll for 32-bit (x86) and 64-bit (x64) programs, their import libraries and .def files, the C header kvtunit.h and the Python module kvtunit.py.")
