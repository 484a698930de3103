// What the engine and the programs ask of the system besides its files.
#ifndef KVT_ENGINE_PLATFORM_SYSTEM_H_
#define KVT_ENGINE_PLATFORM_SYSTEM_H_

#include <string>

namespace kvt::platform {

// Compares two file names as this system does: on Windows ignoring case by
// the user's locale, elsewhere byte for byte. 0 when equal.
int CompareNames(const char* a, const char* b);

// The full path of the running program's executable file; empty where the
// system does not tell it (POSIX systems other than Linux).
std::string ProgramPath();

}  // namespace kvt::platform

#endif  // KVT_ENGINE_PLATFORM_SYSTEM_H_
