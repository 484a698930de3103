# The compiler's warnings on the project's own targets, and with KVT_WERROR
# those warnings as errors (COMPILE_WARNING_AS_ERROR, which
# `cmake --compile-no-warning-as-error` overrides for one configuration).
# KVT_WERROR is on in the presets that developers and CI build, and off by
# default and in the `package` preset: a distribution's newer compiler may
# warn of something new, and that must not fail its build.
#
# They are given per target, not with add_compile_options: third-party code
# built in this tree (GoogleTest from its sources in the Windows build) keeps
# its own flags and never fails on a warning that a newer compiler invents.
# The sanitizers (cmake/Sanitizers.cmake) go the same way.
if(MSVC)
  set(KVT_WARNING_OPTIONS /W4)
else()
  set(KVT_WARNING_OPTIONS -Wall -Wextra)
endif()

# Gives the warnings and the sanitizers to every target built in `directory`
# and in the directories below it that hold the project's own sources. A directory whose
# sources lie outside the source tree, or in the build tree (fetched code),
# is third-party and skipped with everything below it (an in-source build
# has no such build tree).
function(kvt_apply_project_flags directory)
  get_directory_property(targets DIRECTORY "${directory}" BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      target_compile_options(${target} PRIVATE ${KVT_WARNING_OPTIONS})
      set_property(TARGET ${target} PROPERTY COMPILE_WARNING_AS_ERROR ${KVT_WERROR})
      if(KVT_SANITIZER_OPTIONS)
        target_link_libraries(${target} PRIVATE kvt_sanitizers)
      endif()
    endif()
  endforeach()
  get_directory_property(subdirectories DIRECTORY "${directory}" SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${subdirectory}" NORMALIZE in_source_tree)
    set(in_build_tree FALSE)
    if(NOT PROJECT_BINARY_DIR STREQUAL PROJECT_SOURCE_DIR)
      cmake_path(IS_PREFIX PROJECT_BINARY_DIR "${subdirectory}" NORMALIZE in_build_tree)
    endif()
    if(in_source_tree AND NOT in_build_tree)
      kvt_apply_project_flags("${subdirectory}")
    endif()
  endforeach()
endfunction()
