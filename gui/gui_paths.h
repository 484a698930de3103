// Path and text rules of the job dialog: how it splits a path, how it shows
// a member's directory, and how texts cross to the engine and back.
#ifndef KVT_GUI_GUI_PATHS_H_
#define KVT_GUI_GUI_PATHS_H_

#include <QString>
#include <string>
#include <string_view>

#include "path_rules.h"

namespace kvtgui {

// Directory part of a path: everything up to and including its last
// separator (or drive colon), without a separator at the end unless that
// separator is the first character or follows another separator or a drive
// colon. "/a" gives "/", "/dir/a.txt" "/dir", "a.txt" "".
std::string DirectoryOf(std::string_view path, const kvt::PathRules& rules = kvt::NativeRules());
// Everything after the last separator (or drive colon); the whole path
// when it holds none.
std::string FileNameOf(std::string_view path, const kvt::PathRules& rules = kvt::NativeRules());

// The Destination column of a member reported by extraction or creation:
// its directory relative to job_dir (Edit2's text: the filespec or
// the destination directory), "\" for a member at the top, "/docs" for one
// in the subdirectory docs.
std::string MemberDestination(std::string_view job_dir, std::string_view member_path,
                              const kvt::PathRules& rules = kvt::NativeRules());

// Texts in the platform's 8-bit character set, whole, for the engine.
std::string ToEngine(const QString& text);
QString FromEngine(std::string_view text);

}  // namespace kvtgui

#endif  // KVT_GUI_GUI_PATHS_H_
