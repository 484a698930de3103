#include "search.h"

#include <functional>

#include "ascii.h"

namespace kvt {
namespace {

void Walk(const std::string& dir, const FoundFn& found, const PathRules& rules,
          const EnumerateFn& enumerate) {
  std::string prefix = dir + rules.separator;
  enumerate(prefix, rules.all_files, [&](const TSearchRec& entry) {
    bool directory = (entry.attributes & platform::kAttrDirectory) != 0;
    if (directory && (entry.name == "." || entry.name == "..")) return true;
    std::string path = prefix + entry.name;
    if (found && found(path, entry) != 0) return false;
    if (directory && entry.enter) Walk(path, found, rules, enumerate);
    return true;
  });
}

char Fold(char c, bool fold) { return fold ? UpperAscii(c) : c; }

}  // namespace

void SearchRecursive(const std::string& directory, const FoundFn& found, const PathRules& rules,
                     const EnumerateFn& enumerate) {
  std::string dir = directory;
  while (!dir.empty() && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();
  if (enumerate) {
    Walk(dir, found, rules, enumerate);
  } else {
    platform::TreeReader reader;
    Walk(dir, found, rules, std::ref(reader));
  }
}

bool MatchesWildcard(std::string_view mask, std::string_view name, const PathRules& rules) {
  if (mask.empty() || mask == "*" || mask == "*.*") return true;
  // Left to right, remembering the last star: when a later character fails,
  // that star takes one more character and matching resumes after it. A star
  // takes nothing only while name characters remain, so once the name is used
  // up the rest of the mask must be empty or exactly one star ("a**" does not
  // fit "a"). Time is at most the product of the lengths, memory constant.
  const bool fold = rules.fold_case;
  size_t i = 0, j = 0;
  size_t star = std::string_view::npos, resume = 0;
  while (i < name.size()) {
    if (j < mask.size() && mask[j] == '*') {
      star = j++;
      resume = i;
    } else if (j < mask.size() && (mask[j] == '?' || Fold(mask[j], fold) == Fold(name[i], fold))) {
      ++i;
      ++j;
    } else if (star != std::string_view::npos) {
      j = star + 1;
      i = ++resume;
    } else {
      return false;
    }
  }
  return j == mask.size() || (j + 1 == mask.size() && mask[j] == '*');
}

int32_t CompareFileNames(const std::string& a, const std::string& b, const PathRules& rules) {
  return rules.compare_names(a.c_str(), b.c_str());
}

}  // namespace kvt
