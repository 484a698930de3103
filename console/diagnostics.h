// Standard-error lines for what an engine call could not do, and the exit
// status that follows from it.
#ifndef KVT_CONSOLE_DIAGNOSTICS_H_
#define KVT_CONSOLE_DIAGNOSTICS_H_

#include <cstdint>
#include <string>

#include "report.h"

namespace kvttool {

// Exit statuses: all done; done but not wholly; nothing done.
constexpr int kExitDone = 0;
constexpr int kExitPartial = 1;
constexpr int kExitFailed = 2;

// Prints the report's failure or problems, naming the archive given, and
// returns the exit status for the result.
int ReportOutcome(const std::string& archive, int32_t result, const kvt::Report& report);

}  // namespace kvttool

#endif  // KVT_CONSOLE_DIAGNOSTICS_H_
