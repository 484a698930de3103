// What the shared library adds to the engine's C boundary: its version.
#include "kvtunit.h"

#include "kvt_version.h"

extern "C" KVT_API int32_t KVT_CALL DLLVersion(void) { return KVT_LIBRARY_VERSION_MAJOR; }
