// The words under the job dialog's grid: how a job ended, from the engine's
// result and the report of what it could not do.
#ifndef KVT_GUI_JOB_STATUS_H_
#define KVT_GUI_JOB_STATUS_H_

#include <QString>
#include <cstdint>
#include <string>

#include "report.h"

namespace kvtgui {

// The job dialog's modes.
constexpr int kModeCreate = 1;
constexpr int kModeList = 2;
constexpr int kModeExtract = 3;

// One line: what the job did ("3 file(s) extracted."), or what stopped it,
// followed by every member or file it could not handle in full.
// file_spec is Edit2's text for creation.
QString JobOutcome(int mode, int32_t result, const kvt::Report& report, const std::string& archive,
                   const std::string& file_spec);

}  // namespace kvtgui

#endif  // KVT_GUI_JOB_STATUS_H_
