// The banner and the usage text.
#ifndef KVT_CONSOLE_USAGE_H_
#define KVT_CONSOLE_USAGE_H_

#include <string>

namespace kvttool {

// The program's name as the usage shows it: what follows the last "/" of
// argv[0], cut at its last ".".
std::string DisplayName(const char* argv0);
void PrintBanner();
void PrintUsage(const std::string& display_name);

}  // namespace kvttool

#endif  // KVT_CONSOLE_USAGE_H_
