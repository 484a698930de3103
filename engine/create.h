// Creation of an archive from a filespec: a directory and a mask.
#ifndef KVT_ENGINE_CREATE_H_
#define KVT_ENGINE_CREATE_H_

#include <cstdint>

#include "file_list.h"
#include "platform/file_system.h"
#include "progress.h"
#include "report.h"

namespace kvt {

// Files archived (0 or more), -300 when the archive cannot be created or
// written, -301 to -303 when the files found do not fit the format.
// The archive is built beside its final name and replaces it only when it is
// complete, so a failed call leaves an earlier archive as it was.
// With a control, the bytes are counted there, and a stop ends the creation
// with -300 (kStopped) and no archive written.
// unfit: what becomes of a file the format cannot hold (file_list.h).
// fs: the file system worked on (the system's, but for tests).
// Files that cannot be opened or read, that are not regular files when
// opened, or that are links another user may not lead to, are left out and
// named in the report in either case. An archive name that begins or ends
// with a blank or control character is refused (-300).
int32_t CreateArchive(const char* archive_name, const char* file_spec, const ProgressFn& progress,
                      Report* report, JobControl* control = nullptr, Unfit unfit = Unfit::kRefuse,
                      platform::FileSystem& fs = platform::FileSystem::System());

}  // namespace kvt

#endif  // KVT_ENGINE_CREATE_H_
