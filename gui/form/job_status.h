// The words under the job dialog's grid and on its progress bar: how a job
// ended, from the engine's result and the report of what it could not do,
// and how far it is.
#ifndef KVT_GUI_FORM_JOB_STATUS_H_
#define KVT_GUI_FORM_JOB_STATUS_H_

#include <cstdint>
#include <string>

#include "report.h"

namespace kvtgui {

// The job dialog's modes.
constexpr int kModeCreate = 1;
constexpr int kModeList = 2;
constexpr int kModeExtract = 3;

// Rows 1 to 499 of the grid hold members.
constexpr int kRows = 500;
constexpr int32_t kShownMembers = kRows - 1;

struct Outcome {
  // One line: what the job did ("3 file(s) extracted."), or what stopped it,
  // and how many members or files it could not handle in full.
  std::string line;
  // Every such member or file, one a line (its controls escaped, so that a
  // name cannot break it); empty when there is none.
  std::string details;
};

// highest: the highest member number the job reported (members beyond row
// 499 are not shown); stopped: the user stopped the job.
Outcome JobOutcome(int mode, int32_t result, const kvt::Report& report, const std::string& archive,
                   const std::string& file_spec, int32_t highest, bool stopped);

// The progress bar: thousandths, never fewer than already shown while the
// job runs; empty when nothing was done.
struct Progress {
  int thousandths = 0;
  std::string text;
};
Progress JobProgress(int mode, uint64_t done, uint64_t total, int shown_before);

}  // namespace kvtgui

#endif  // KVT_GUI_FORM_JOB_STATUS_H_
