#include "job_status.h"

#include <algorithm>

#include "problem_text.h"

namespace kvtgui {

Outcome JobOutcome(int mode, int32_t result, const kvt::Report& report, const std::string& archive,
                   const std::string& file_spec, int32_t highest, bool stopped) {
  Outcome out;
  if (result < 0) {
    const char* lead = mode == kModeCreate ? "No archive written: "
                       : mode == kModeList ? "Nothing listed: "
                                           : "Nothing extracted: ";
    out.line = lead + kvt::DescribeProblem(archive, report.failure, report.header) + ".";
    return out;
  }
  const std::string count = std::to_string(result);
  if (mode == kModeList) {
    out.line = count + " member(s) listed.";
  } else if (mode == kModeExtract) {
    out.line = (stopped ? "Stopped: " : "") + kvt::ExtractedCount(result) + ".";
  } else if (result > 0) {
    out.line = kvt::ArchivedCount(result) + ".";
  } else if (report.problems.empty()) {
    out.line = kvt::ArchivedCount(0) + ": no file fits " + file_spec + "; no archive written.";
  } else {
    out.line = kvt::ArchivedCount(0) + "; no archive written.";
  }
  if (std::max(highest, mode == kModeList ? result : 0) > kShownMembers)
    out.line += " The grid shows members 1 to 499.";
  const size_t n = report.problems.size();
  if (n > 0) {
    // Appended piece by piece: " " + std::to_string(n) makes g++ 12 at -O3
    // warn falsely (-Wrestrict) about the copy inside the string's insert.
    out.line.append(" ").append(std::to_string(n)).append(n == 1 ? " problem" : " problems");
    out.line += ": see the details.";
    for (const kvt::Problem& p : report.problems)
      out.details += kvt::DescribeProblem(archive, p, report.header) + "\n";
  }
  return out;
}

Progress JobProgress(int mode, uint64_t done, uint64_t total, int shown_before) {
  Progress p;
  if (total > 0 && done > 0) {
    // Counted in 64 bits and divided in floating point: totals beyond 2 GiB
    // neither wrap nor overflow.
    const uint64_t part = std::min(done, total);
    p.thousandths = static_cast<int>(static_cast<double>(part) * 1000.0 / static_cast<double>(total));
  }
  p.thousandths = std::max(p.thousandths, shown_before);
  p.text = std::to_string(done) + " of " + std::to_string(total) +
           (mode == kModeList ? " members" : " bytes");
  return p;
}

}  // namespace kvtgui
