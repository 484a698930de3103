// The banner and the usage text.
#ifndef KVT_CONSOLE_USAGE_H_
#define KVT_CONSOLE_USAGE_H_

#include <string>

#include "path_rules.h"

namespace kvttool {

// The program's name as the usage shows it: what follows the last separator
// of argv[0] ("/"; on Windows also "\" and a drive's ":"), cut at its last
// ".". "C:\tools\kvttool.exe" shows as kvttool, as /usr/bin/kvttool does.
std::string DisplayName(const char* argv0, const kvt::PathRules& rules = kvt::NativeRules());
void PrintBanner();
void PrintUsage(const std::string& display_name);

}  // namespace kvttool

#endif  // KVT_CONSOLE_USAGE_H_
