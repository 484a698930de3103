/*
 * Builds the job dialog's status line from the mode, the engine's result and its report. A
 * negative result yields only the failure. Otherwise a count sentence is followed by every
 * recorded problem, and the whole line is passed through FromEngine.
 */
#include "job_status.h"

#include "gui_paths.h"
#include "problem_text.h"

namespace kvtgui {
namespace {

// Rows 1 to 499 of the grid hold members.
constexpr int32_t kShownMembers = 499;

}  // namespace

QString JobOutcome(int mode, int32_t result, const kvt::Report& report, const std::string& archive,
                   const std::string& file_spec) {
  std::string line;
  if (result < 0) {
    // Every mode other than create and list gets the extraction wording.
    const char* lead = mode == kModeCreate ? "No archive written: "
                       : mode == kModeList ? "Nothing listed: "
                                           : "Nothing extracted: ";
    return FromEngine(lead + kvt::DescribeProblem(archive, report.failure, report.header) + ".");
  }
  const std::string count = std::to_string(result);
  if (mode == kModeList) {
    line = count + " member(s) listed.";
    // Lists longer than the 499 grid rows say which members are shown.
    if (result > kShownMembers) line += " The grid shows members 1 to 499.";
  } else if (mode == kModeExtract) {
    line = count + " file(s) extracted.";
  } else if (result > 0) {
    line = count + " file(s) archived.";
  } else if (report.problems.empty()) {
    line = "0 file(s) archived: no file fits " + file_spec + "; no archive written.";
  } else {
    line = "0 file(s) archived; no archive written.";
  }
  const size_t n = report.problems.size();
  if (n > 0) {
    // For example, with two problems: "3 file(s) extracted. 2 problems: A; B."
    line += " " + std::to_string(n) + (n == 1 ? " problem: " : " problems: ");
    for (size_t i = 0; i < n; ++i) {
      if (i > 0) line += "; ";
      line += kvt::DescribeProblem(archive, report.problems[i], report.header);
    }
    line += ".";
  }
  return FromEngine(line);
}

}  // namespace kvtgui
