// Fuzz target: the wildcard matcher and the path helpers, under the rules of
// both platforms.
//
// The input is split at its first NUL into two texts, a and b. The matcher
// (mask a, name b) is compared with the recursive definition below, written
// out literally and memoised. The path helpers are checked on a against
// properties that any correct result has, and IsSafeMember(a, b) against a
// lexical resolver: whatever it accepts must land strictly inside the target
// as one plain file name.
#include <string>
#include <string_view>
#include <vector>

#include "extract.h"
#include "fuzz_support.h"
#include "path_rules.h"
#include "search.h"

namespace {

using kvt::PathRules;

// The matcher's definition, rule by rule, on the remaining name n and mask m.
class ReferenceMatch {
 public:
  ReferenceMatch(std::string mask, std::string name)
      : mask_(std::move(mask)), name_(std::move(name)),
        memo_((name_.size() + 1) * (mask_.size() + 1), -1) {}

  bool operator()() { return Match(0, 0); }

 private:
  bool Match(size_t i, size_t j) {
    signed char& slot = memo_[i * (mask_.size() + 1) + j];
    if (slot < 0) slot = Rules(i, j) ? 1 : 0;
    return slot == 1;
  }
  bool Rules(size_t i, size_t j) {
    const std::string_view n = std::string_view(name_).substr(i), m = std::string_view(mask_).substr(j);
    if (m == "*") return true;                       // 1: a lone star takes the rest
    if (n.empty() && !m.empty()) return false;       // 2
    if (n.empty() && m.empty()) return true;         // 3
    if (m.empty()) return false;                     // (name left, mask used up: 7)
    if (m[0] == '*') return Match(i, j + 1) || Match(i + 1, j);  // 4
    if (m[0] == '?') return Match(i + 1, j + 1);                 // 5
    if (m[0] == n[0]) return Match(i + 1, j + 1);                // 6
    return false;                                                // 7
  }

  std::string mask_, name_;
  std::vector<signed char> memo_;
};

std::string FoldAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

bool ReferenceMatches(const std::string& mask, const std::string& name, const PathRules& rules) {
  if (mask.empty() || mask == "*" || mask == "*.*") return true;
  if (rules.fold_case) return ReferenceMatch(FoldAscii(mask), FoldAscii(name))();
  return ReferenceMatch(mask, name)();
}

bool IsDelimiter(char c, const PathRules& rules) {
  return c == rules.separator || (rules.drive_letters && c == ':');
}

void CheckHelpers(const std::string& path, const PathRules& rules) {
  const char sep = rules.separator, other = rules.other_separator;

  const std::string with = kvt::AddTrailingSeparator(path, rules);
  if (!path.empty() && path.back() == sep)
    FUZZ_CHECK(with == path, "AddTrailingSeparator added a second separator");
  else
    FUZZ_CHECK(with == path + sep, "AddTrailingSeparator did not append the separator");

  const std::string native = kvt::ToNativeSeparators(path, rules);
  const std::string forward = kvt::ToForwardSlashes(path);
  FUZZ_CHECK(native.size() == path.size() && forward.size() == path.size(),
             "a separator conversion changed the length");
  for (size_t i = 0; i < path.size(); ++i) {
    FUZZ_CHECK(native[i] == (path[i] == other ? sep : path[i]), "ToNativeSeparators changed another byte");
    FUZZ_CHECK(forward[i] == (path[i] == '\\' ? '/' : path[i]), "ToForwardSlashes changed another byte");
  }

  // The file-name part is a suffix with no delimiter in it; the directory
  // part is what comes before its delimiter, which it keeps only for a root.
  const std::string dir = kvt::DirectoryPart(path, rules);
  const std::string name = kvt::FileNamePart(path, rules);
  FUZZ_CHECK(name.size() <= path.size() && path.compare(path.size() - name.size(), name.size(), name) == 0,
             "FileNamePart is not a suffix of the path");
  for (char c : name) FUZZ_CHECK(!IsDelimiter(c, rules), "FileNamePart holds a delimiter");
  FUZZ_CHECK(path.compare(0, dir.size(), dir) == 0, "DirectoryPart is not a prefix of the path");
  if (name.size() == path.size()) {
    FUZZ_CHECK(dir.empty(), "a path without a delimiter has a directory part");
  } else {
    const size_t delimiter = path.size() - name.size() - 1;
    FUZZ_CHECK(IsDelimiter(path[delimiter], rules), "FileNamePart does not start after a delimiter");
    const bool root = path[delimiter] == ':' || delimiter == 0 ||
                      (rules.drive_letters && path[delimiter - 1] == ':');
    FUZZ_CHECK(dir.size() == (root ? delimiter + 1 : delimiter), "DirectoryPart drops or keeps the wrong part");
  }
}

// Where target + "/" + Destination + "/" + FileName lands, component by
// component, as an extractor joins them: false when it climbs out, names a
// drive, or does not end in one plain file name.
bool LandsInside(const std::string& name, const std::string& destination, const PathRules& rules) {
  auto is_sep = [&](char c) { return c == '/' || c == '\\'; };
  if (rules.drive_letters && (name.find(':') != std::string::npos || destination.find(':') != std::string::npos))
    return false;
  // The name must be one component: under POSIX "\" is an ordinary byte.
  for (char c : name)
    if (c == '/' || (c == '\\' && rules.drive_letters)) return false;
  if (name.empty() || name == "." || name == "..") return false;
  int depth = 0;
  size_t begin = 0;
  while (begin <= destination.size()) {
    size_t end = begin;
    while (end < destination.size() && !is_sep(destination[end])) ++end;
    const std::string part = destination.substr(begin, end - begin);
    begin = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == ".." && --depth < 0) return false;
    if (part != "..") ++depth;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t nul = input.find('\0');
  const std::string a = input.substr(0, nul);
  const std::string b = nul == std::string::npos ? std::string() : input.substr(nul + 1);
  // The reference is quadratic: long texts are matched on their first 400 bytes.
  const std::string mask = a.substr(0, 400), name = b.substr(0, 400);

  for (const PathRules* rules : {&kvt::PosixRules(), &kvt::WindowsRules()}) {
    const char* which = rules->drive_letters ? " (Windows rules)" : " (POSIX rules)";
    FUZZ_CHECK(kvt::MatchesWildcard(mask, name, *rules) == ReferenceMatches(mask, name, *rules),
               "MatchesWildcard disagrees with the definition" + std::string(which));
    CheckHelpers(a, *rules);
    if (kvt::IsSafeMember(a, b, *rules))
      FUZZ_CHECK(LandsInside(a, b, *rules),
                 "IsSafeMember accepted a member that does not stay inside" + std::string(which));
    else if (!rules->drive_letters)
      // POSIX rules refuse only what is not one plain name or holds "..".
      FUZZ_CHECK(!LandsInside(a, b, *rules) || b.find("..") != std::string::npos,
                 "IsSafeMember refused a plain member" + std::string(which));
  }
  return 0;
}
