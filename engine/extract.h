// Extraction of every member of an archive into a target directory.
#ifndef KVT_ENGINE_EXTRACT_H_
#define KVT_ENGINE_EXTRACT_H_

#include <cstdint>
#include <string_view>

#include "path_rules.h"
#include "platform/file_system.h"
#include "progress.h"
#include "report.h"

namespace kvt {

// Members written (0 or more), -1 to -5 from reading the index, or -100.
// With a control, the bytes are counted there and a stop is honoured before
// each member. fs: the file system worked on (the system's, but for tests).
int32_t ExtractArchive(const char* archive_name, const char* target_dir, const ProgressFn& progress,
                       Report* report, JobControl* control = nullptr,
                       platform::FileSystem& fs = platform::FileSystem::System());

// True when a stored file name and directory stay inside the target: the
// name is a single plain component and the directory climbs nowhere; under
// rules with reserved names (Windows), neither the name nor a component of
// the directory is one (IsReservedName).
bool IsSafeMember(std::string_view file_name, std::string_view destination,
                  const PathRules& rules = NativeRules());

}  // namespace kvt

#endif  // KVT_ENGINE_EXTRACT_H_
