// <windows.h> as the engine and its tests include it: without the min and
// max macros, which would break std::min, and without the rarely used parts.
#ifndef KVT_ENGINE_PLATFORM_WINDOWS_API_H_
#define KVT_ENGINE_PLATFORM_WINDOWS_API_H_

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#endif  // KVT_ENGINE_PLATFORM_WINDOWS_API_H_
