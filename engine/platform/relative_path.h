// The syntax of a relative path, defined once for every layer: the names
// between separators, empty names and "." passed over, and ".." refused
// wherever it stands. The check that a member's directory stays inside the
// target and every walk that then follows such a directory (the
// extraction's, each platform's Directory::OpenChild) split it here, so
// what was judged safe is exactly what is walked.
#ifndef KVT_ENGINE_PLATFORM_RELATIVE_PATH_H_
#define KVT_ENGINE_PLATFORM_RELATIVE_PATH_H_

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace kvt::platform {

// The separators a path is split at: POSIX's "/", or Windows' "\" and "/".
constexpr std::string_view kPosixSeparators = "/";
constexpr std::string_view kWindowsSeparators = "\\/";

struct PathComponent {
  std::string_view name;  // a view into the path that was split
  size_t end;             // where the name ends in that path
};

// The components of a relative path, in order; nothing when one of them is
// "..", which would lead out of the directory it is taken from. A path of
// nothing but separators and "." has no components: the directory itself.
std::optional<std::vector<PathComponent>> SplitRelative(std::string_view relative,
                                                        std::string_view separators);

}  // namespace kvt::platform

#endif  // KVT_ENGINE_PLATFORM_RELATIVE_PATH_H_
