# The Python tests' runner: kvt_add_python_test(NAME <test> MODULE <module>
#   [LOADS_LIBRARY] [PYTHONPATH <dir>...] [ENVIRONMENT <VAR=value>...]
#   [LABELS <label>...])
# runs `python3 -m unittest -v <module>` in the source folder of the calling
# CMakeLists.txt, with tests/support (kvt_archive) and the PYTHONPATH folders
# on the module path, for at most 300 seconds.
#
# The system's interpreter (Debian's python3, which scripts/install-deps.sh
# installs) comes before any other on PATH: a sanitizer's runtime preloads
# cleanly into it, while some self-built interpreters crash under TSan's.
find_program(KVT_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT KVT_PYTHON3)
  find_program(KVT_PYTHON3 python3 REQUIRED)
endif()

# LOADS_LIBRARY: the interpreter loads the built kvtunit. It is not built with
# the sanitizer, so a sanitized build's runtime is preloaded into it; its own
# allocations at exit are not this project's leaks.
set(kvt_python_sanitizer_env "")
if(KVT_SANITIZE OR KVT_TSAN)
  if(KVT_SANITIZE)
    set(kvt_runtime libasan.so)
    list(APPEND kvt_python_sanitizer_env ASAN_OPTIONS=detect_leaks=0:abort_on_error=1)
  else()
    set(kvt_runtime libtsan.so)
  endif()
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${kvt_runtime}
                  OUTPUT_VARIABLE kvt_runtime_path OUTPUT_STRIP_TRAILING_WHITESPACE)
  list(APPEND kvt_python_sanitizer_env LD_PRELOAD=${kvt_runtime_path})
endif()

function(kvt_add_python_test)
  cmake_parse_arguments(PARSE_ARGV 0 arg "LOADS_LIBRARY" "NAME;MODULE" "PYTHONPATH;ENVIRONMENT;LABELS")
  set(path ${PROJECT_SOURCE_DIR}/tests/support ${arg_PYTHONPATH})
  string(REPLACE ";" ":" path "${path}")
  set(env PYTHONPATH=${path} PYTHONDONTWRITEBYTECODE=1 ${arg_ENVIRONMENT})
  if(arg_LOADS_LIBRARY)
    list(APPEND env ${kvt_python_sanitizer_env})
  endif()
  add_test(NAME ${arg_NAME}
           COMMAND ${KVT_PYTHON3} -m unittest -v ${arg_MODULE}
           WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
  set_tests_properties(${arg_NAME} PROPERTIES ENVIRONMENT "${env}" LABELS "${arg_LABELS}" TIMEOUT 300)
endfunction()
