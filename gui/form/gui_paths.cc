#include "gui_paths.h"

namespace kvtgui {
namespace {

// A member at the top of the job's directory shows one backslash.
constexpr char kTop = '\\';

// Removes part from the front of text; an empty part is never there.
bool EraseLeading(std::string& text, std::string_view part) {
  if (part.empty() || text.compare(0, part.size(), part) != 0) return false;
  text.erase(0, part.size());
  return true;
}

// On Windows a slash separates as a backslash does.
bool IsSeparator(char c, const kvt::PathRules& rules) {
  return c == rules.separator || (rules.drive_letters && c == rules.other_separator);
}

bool HasDrive(std::string_view path, const kvt::PathRules& rules) {
  return rules.drive_letters && path.size() >= 2 && path[1] == ':';
}

}  // namespace

std::string DirectoryOf(std::string_view path, const kvt::PathRules& rules) {
  size_t pos = rules.LastDelimiter(path);
  if (pos == std::string_view::npos) return {};
  if (path[pos] == rules.separator && pos > 0 && !rules.IsDelimiter(path[pos - 1]))
    return std::string(path.substr(0, pos));
  return std::string(path.substr(0, pos + 1));
}

std::string MemberDestination(std::string_view job_dir, std::string_view member_path,
                              const kvt::PathRules& rules) {
  const std::string dir_of_job = DirectoryOf(job_dir, rules);
  std::string shown = DirectoryOf(member_path, rules);
  if (shown == dir_of_job) shown.assign(1, kTop);
  // The job's directory is taken off the front of the member's, once: as
  // Edit2 holds it, or else the directory part of Edit2 (a filespec's
  // directory). A name further on that merely holds the same letters
  // ("/tmpfiles" below "/tmp/out") stays whole.
  if (!EraseLeading(shown, job_dir)) EraseLeading(shown, dir_of_job);
  if (shown.empty()) return std::string(1, kTop);
  return shown.size() == 1 && shown[0] == kTop ? shown : kvt::ToForwardSlashes(shown);
}

std::string AbsolutePath(std::string_view path, std::string_view dir, const kvt::PathRules& rules) {
  if (path.empty() || dir.empty() || HasDrive(path, rules)) return std::string(path);
  if (IsSeparator(path[0], rules)) {
    // "\\server\share", or "\a.kvt" on the current drive.
    if (!rules.drive_letters || (path.size() > 1 && IsSeparator(path[1], rules)) ||
        !HasDrive(dir, rules))
      return std::string(path);
    return std::string(dir.substr(0, 2)) + std::string(path);
  }
  while (path.size() > 2 && path[0] == '.' && IsSeparator(path[1], rules)) path.remove_prefix(2);
  return kvt::AddTrailingSeparator(dir, rules) + std::string(path);
}

}  // namespace kvtgui
