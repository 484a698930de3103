/*
 * Prints an engine call's outcome to standard error. A negative result shows only the failure and
 * fails; otherwise each problem prints, and any problem makes the status partial.
 */
#include "diagnostics.h"

#include "output.h"
#include "problem_text.h"

namespace kvttool {

int ReportOutcome(const std::string& archive, int32_t result, const kvt::Report& report) {
  if (result < 0) {
    PrintError(kvt::DescribeProblem(archive, report.failure, report.header));
    return kExitFailed;
  }
  for (const kvt::Problem& problem : report.problems)
    PrintError(kvt::DescribeProblem(archive, problem, report.header));
  return report.problems.empty() ? kExitDone : kExitPartial;
}

}  // namespace kvttool
