/*
 * Turns one open-file filter of the form "Name|pattern|Name|pattern" into Qt's name-filter string
 * or into the NUL-separated form Win32 takes.
 */
#include "open_filter.h"

#include <algorithm>
#include <vector>

namespace kvtgui {
namespace {

// Splits at each `at`. Without skip_empty, empty parts are kept: "a||b" gives "a", "", "b", and ""
// gives one empty part.
std::vector<std::string_view> Split(std::string_view text, char at, bool skip_empty) {
  std::vector<std::string_view> parts;
  size_t begin = 0;
  while (true) {
    const size_t end = text.find(at, begin);
    const std::string_view part = text.substr(begin, end == std::string_view::npos ? end : end - begin);
    if (!skip_empty || !part.empty()) parts.push_back(part);
    if (end == std::string_view::npos) return parts;
    begin = end + 1;
  }
}

}  // namespace

std::string NameFilters(std::string_view filter) {
  const std::vector<std::string_view> parts = Split(filter, '|', false);
  std::string out;
  // Parts are taken as name and pattern pairs, and an odd name left at the end is dropped. "KVT
  // files|*.kvt|All files|*.*" gives "KVT files (*.kvt);;All files (*)".
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    if (!out.empty()) out += ";;";
    out.append(parts[i]);
    out += " (";
    bool first = true;
    for (std::string_view pattern : Split(parts[i + 1], ';', true)) {
      if (!first) out += ' ';
      first = false;
      out.append(pattern == "*.*" ? "*" : pattern);
    }
    out += ')';
  }
  return out;
}

std::string NulSeparatedFilter(std::string_view filter) {
  std::string out(filter);
  std::replace(out.begin(), out.end(), '|', '\0');
  // The first NUL ends the last text and the second ends the list.
  out.push_back('\0');
  out.push_back('\0');
  return out;
}

}  // namespace kvtgui
