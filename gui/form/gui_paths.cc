#include "gui_paths.h"

namespace kvtgui {
namespace {

// A member at the top of the job's directory shows one backslash.
constexpr char kTop = '\\';

bool IsDelimiter(char c, const kvt::PathRules& rules) {
  return c == rules.separator || (rules.drive_letters && c == ':');
}

size_t LastDelimiter(std::string_view path, const kvt::PathRules& rules) {
  for (size_t i = path.size(); i > 0; --i)
    if (IsDelimiter(path[i - 1], rules)) return i - 1;
  return std::string_view::npos;
}

// Removes the first occurrence of part from text; an empty part never occurs.
void EraseFirst(std::string& text, std::string_view part) {
  if (part.empty()) return;
  size_t at = text.find(part);
  if (at != std::string::npos) text.erase(at, part.size());
}

}  // namespace

std::string DirectoryOf(std::string_view path, const kvt::PathRules& rules) {
  size_t pos = LastDelimiter(path, rules);
  if (pos == std::string_view::npos) return {};
  if (path[pos] == rules.separator && pos > 0 && !IsDelimiter(path[pos - 1], rules))
    return std::string(path.substr(0, pos));
  return std::string(path.substr(0, pos + 1));
}

std::string FileNameOf(std::string_view path, const kvt::PathRules& rules) {
  size_t pos = LastDelimiter(path, rules);
  return std::string(pos == std::string_view::npos ? path : path.substr(pos + 1));
}

std::string MemberDestination(std::string_view job_dir, std::string_view member_path,
                              const kvt::PathRules& rules) {
  const std::string dir_of_job = DirectoryOf(job_dir, rules);
  std::string shown = DirectoryOf(member_path, rules);
  if (shown == dir_of_job) shown.assign(1, kTop);
  EraseFirst(shown, job_dir);
  EraseFirst(shown, dir_of_job);
  if (shown.empty()) return std::string(1, kTop);
  return shown.size() == 1 && shown[0] == kTop ? shown : kvt::ToForwardSlashes(shown);
}

}  // namespace kvtgui
