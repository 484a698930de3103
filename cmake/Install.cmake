# Install helpers shared by the parts of the tree. Every installed file
# belongs to a component, one per package:
#   tool  kvttool and its manual                       (Debian: kvttool)
#   gui   kvt, its desktop entry, file type, metainfo   (Debian: kvt)
#   lib   libkvtunit.so.N                               (Debian: libkvtunit6)
#   dev   header, libkvtunit.so, .pc, CMake package     (Debian: libkvtunit-dev)
#   python  the Python module kvtunit                   (Debian: python3-kvtunit)
#   win   the Windows zip's own: x86/kvt.exe, README.txt, LICENSE.txt
#   sdk   Windows: the DLL, import library and .def in x86/ or x64/, the
#         header, the Python module          (Windows zip and installer)
# The Windows installer holds gui, tool and sdk (cmake/windows/).

# Directories made by an install get 0755 whatever the umask of the one who
# installs (a package built under umask 077 must not ship 0700 directories).
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

find_program(KVT_GZIP gzip)

# Installs the manual page SOURCE (name.section) into man<section>/ as part
# of COMPONENT, compressed with gzip -9n (reproducible: no name, no time)
# when gzip is there. Windows has no reader for them: nothing is installed
# there (so the installer's components hold none).
function(kvt_install_man source component)
  if(WIN32)
    return()
  endif()
  get_filename_component(name ${source} NAME)
  string(REGEX REPLACE ".*\\.([0-9])$" "\\1" section ${name})
  set(destination ${CMAKE_INSTALL_MANDIR}/man${section})
  if(KVT_GZIP)
    set(compressed ${CMAKE_CURRENT_BINARY_DIR}/${name}.gz)
    add_custom_command(OUTPUT ${compressed}
      COMMAND ${KVT_GZIP} -9n -c ${CMAKE_CURRENT_SOURCE_DIR}/${source} > ${compressed}
      DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${source}
      COMMENT "Compressing the manual page ${name}")
    add_custom_target(man_${name} ALL DEPENDS ${compressed})
    install(FILES ${compressed} DESTINATION ${destination} COMPONENT ${component})
  else()
    install(FILES ${source} DESTINATION ${destination} COMPONENT ${component})
  endif()
endfunction()

# The Windows zip's folder for this build's architecture.
if(WIN32)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(KVT_WINDOWS_ARCH_DIR x64)
  else()
    set(KVT_WINDOWS_ARCH_DIR x86)
  endif()
endif()
