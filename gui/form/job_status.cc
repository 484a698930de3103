#include "job_status.h"

#include <algorithm>
#include <vector>

#include "problem_text.h"
#include "shown_text.h"
#include "terminal_text.h"

namespace kvtgui {

namespace {

bool IsStop(kvt::ProblemKind kind) {
  return kind == kvt::ProblemKind::kStoppedWriting ||
         kind == kvt::ProblemKind::kStoppedExistingKept || kind == kvt::ProblemKind::kStoppedBefore;
}

}  // namespace

Outcome JobOutcome(int mode, int32_t result, const kvt::Report& report, const std::string& archive,
                   const std::string& file_spec, int32_t highest, bool stopped) {
  Outcome out;
  if (result < 0) {
    if (stopped && report.failure.kind == kvt::ProblemKind::kStopped) {
      out.line = "Stopped: no archive written; any earlier " + archive + " is unchanged.";
      return out;
    }
    const char* lead = mode == kModeCreate ? "No archive written: "
                       : mode == kModeList ? "Nothing listed: "
                                           : "Nothing extracted: ";
    out.line = lead + kvt::DescribeProblem(archive, report.failure, report.header) + ".";
    return out;
  }
  // What the line names of the problems: an extraction's stop (what was
  // being written and what was not reached), else the first problem.
  std::vector<const kvt::Problem*> named;
  for (const kvt::Problem& p : report.problems)
    if (IsStop(p.kind)) named.push_back(&p);
  const bool stopped_early = !named.empty();
  if (named.empty() && !report.problems.empty()) named.push_back(&report.problems.front());

  const std::string count = std::to_string(result);
  if (mode == kModeList) {
    out.line = count + " member(s) listed.";
  } else if (mode == kModeExtract) {
    out.line = (stopped_early ? "Stopped: " : "") + kvt::ExtractedCount(result) + ".";
  } else if (result > 0) {
    out.line = kvt::ArchivedCount(result) + ".";
  } else if (report.problems.empty()) {
    out.line = kvt::ArchivedCount(0) + ": no file fits " + file_spec + "; no archive written.";
  } else {
    out.line = kvt::ArchivedCount(0) + "; no archive written.";
  }
  if (std::max(highest, mode == kModeList ? result : 0) > kShownMembers)
    out.line += " The grid shows members 1 to 499.";
  if (named.empty()) return out;

  // Appended piece by piece: "lit" + std::string&& makes g++ 12 at -O3 warn
  // falsely (-Wrestrict) about the copy inside the string's insert.
  out.line.append(" ");
  for (size_t i = 0; i < named.size(); ++i) {
    if (i > 0) out.line.append("; ");
    out.line.append(kvt::DescribeProblem(archive, *named[i], report.header));
  }
  const size_t more = report.problems.size() - named.size();
  if (more > 0)
    out.line.append("; ").append(std::to_string(more)).append(" more in Details.");
  else
    out.line.append(".");
  // Each line escaped here already: a line break in a name must not part it.
  for (const kvt::Problem& p : report.problems)
    out.details += kvt::EscapeForTerminal(kvt::DescribeProblem(archive, p, report.header)) + "\n";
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
  // Members as counted; bytes in units that fit the bar ("412 MiB of 1.1 GiB").
  if (mode == kModeList)
    p.text = std::to_string(done) + " of " + std::to_string(total) + " members";
  else
    p.text = HumanBytes(done) + " of " + HumanBytes(total);
  return p;
}

}  // namespace kvtgui
