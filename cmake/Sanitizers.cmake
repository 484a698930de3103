# The sanitizers of the asan and tsan presets (KVT_SANITIZE, KVT_TSAN) as an
# interface target that each of the project's own targets links
# (kvt_apply_project_flags in Warnings.cmake): third-party code built in the
# tree keeps its own flags. KVT_SANITIZER_OPTIONS also serves the programs
# the tests build outside CMake against a sanitized library.
if(KVT_SANITIZE AND KVT_TSAN)
  message(FATAL_ERROR "KVT_SANITIZE and KVT_TSAN cannot be combined")
endif()
set(KVT_SANITIZER_OPTIONS "")
if(KVT_SANITIZE)
  # AddressSanitizer and UndefinedBehaviorSanitizer; any finding stops the program.
  # UBSan's vptr check is left out: it looks at a vtable only after probing
  # its memory through a pipe, so a program with no descriptor to spare (the
  # walk's tests under `ulimit -n 4`) gets a false "invalid vptr" report from
  # it at its first call through each interface of the file system.
  set(KVT_SANITIZER_OPTIONS -fsanitize=address,undefined -fno-sanitize=vptr -fno-sanitize-recover=all
      -fno-omit-frame-pointer)
elseif(KVT_TSAN)
  set(KVT_SANITIZER_OPTIONS -fsanitize=thread -fno-omit-frame-pointer)
endif()

add_library(kvt_sanitizers INTERFACE)
target_compile_options(kvt_sanitizers INTERFACE ${KVT_SANITIZER_OPTIONS})
target_link_options(kvt_sanitizers INTERFACE ${KVT_SANITIZER_OPTIONS})
