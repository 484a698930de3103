// Path rules of the job dialog: how it splits a path and how it shows a
// member's directory.
#ifndef KVT_GUI_GUI_PATHS_H_
#define KVT_GUI_GUI_PATHS_H_

#include <string>
#include <string_view>

#include "path_rules.h"

namespace kvtgui {

// Directory part of a path: everything up to and including its last
// separator (or drive colon), without a separator at the end unless that
// separator is the first character or follows another separator or a drive
// colon. "/a" gives "/", "/dir/a.txt" "/dir", "a.txt" "". (Unlike
// kvt::DirectoryPart, "a//b" gives "a//": the grid shows what was typed.)
// The file name is kvt::FileNamePart's.
std::string DirectoryOf(std::string_view path, const kvt::PathRules& rules = kvt::NativeRules());

// The Destination column of a member reported by extraction or creation:
// its directory relative to job_dir (Edit2's text: the filespec or
// the destination directory), "\" for a member at the top, "/docs" for one
// in the subdirectory docs.
std::string MemberDestination(std::string_view job_dir, std::string_view member_path,
                              const kvt::PathRules& rules = kvt::NativeRules());

// A path as the user gave it, made whole against dir (the current
// directory): "a.kvt" and "./a.kvt" in "/home/u" give "/home/u/a.kvt".
// An absolute path is kept, and so is one that only the system can finish
// (Windows' "D:a.kvt", or "\a.kvt" while dir has no drive letter); the job
// runs in the same directory, so the system finishes it the same way.
std::string AbsolutePath(std::string_view path, std::string_view dir,
                         const kvt::PathRules& rules = kvt::NativeRules());

}  // namespace kvtgui

#endif  // KVT_GUI_GUI_PATHS_H_
