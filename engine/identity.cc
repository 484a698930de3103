// The engine's identity texts, at fixed addresses for the life of the program.
#include "kvt_abi.h"
#include "kvt_version.h"

namespace {
constexpr char kTitle[] = "KVT tool";
constexpr char kVersion[] = KVT_VERSION_TEXT;
constexpr char kAuthor[] = " written by the KVT archiver team";
}  // namespace

extern "C" {
const char* KVT_CALL KVTTitle(void) { return kTitle; }
const char* KVT_CALL KVTVersion(void) { return kVersion; }
const char* KVT_CALL KVTAuthor(void) { return kAuthor; }
}
