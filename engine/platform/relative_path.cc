/*
 * Splits a relative path in one pass. Empty and "." names are skipped, and any ".." refuses the
 * whole path.
 */
#include "relative_path.h"

namespace kvt::platform {

std::optional<std::vector<PathComponent>> SplitRelative(std::string_view relative,
                                                        std::string_view separators) {
  std::vector<PathComponent> parts;
  size_t begin = 0;
  while (begin < relative.size()) {
    size_t end = relative.find_first_of(separators, begin);
    if (end == std::string_view::npos) end = relative.size();
    const std::string_view name = relative.substr(begin, end - begin);
    begin = end + 1;
    if (name.empty() || name == ".") continue;
    if (name == "..") return std::nullopt;
    // end is where the name stops in relative: "a/b" gives {"a", 1} then {"b", 3}.
    parts.push_back({name, end});
  }
  return parts;
}

}  // namespace kvt::platform
