#include "search.h"

#include <vector>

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

char Fold(char c, bool fold) {
  return (fold && c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

void SearchRecursive(const std::string& directory, const FoundFn& found, const PathRules& rules,
                     const EnumerateFn& enumerate) {
  std::string dir = directory;
  while (!dir.empty() && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();
  Walk(dir, found, rules, enumerate);
}

bool MatchesWildcard(std::string_view mask, std::string_view name, const PathRules& rules) {
  if (mask.empty() || mask == "*" || mask == "*.*") return true;
  // match[j] tells whether the name from position i on fits the mask from
  // position j on; rows are filled from the end of the name backwards. This
  // is the recursive definition, memoised, so hostile masks stay linear in
  // the product of the lengths.
  const size_t n = name.size(), m = mask.size();
  std::vector<char> next(m + 1), row(m + 1);
  for (size_t i = n + 1; i-- > 0;) {
    for (size_t j = m + 1; j-- > 0;) {
      bool result;
      if (j + 1 == m && mask[j] == '*') {
        result = true;  // a lone trailing star takes whatever is left
      } else if (i == n) {
        result = j == m;  // the name is used up: only an empty mask fits
      } else if (j == m) {
        result = false;
      } else if (mask[j] == '*') {
        result = row[j + 1] || next[j];
      } else if (mask[j] == '?' || Fold(mask[j], rules.fold_case) == Fold(name[i], rules.fold_case)) {
        result = next[j + 1];
      } else {
        result = false;
      }
      row[j] = result;
    }
    std::swap(row, next);
  }
  return next[0];
}

int32_t CompareFileNames(const std::string& a, const std::string& b, const PathRules& rules) {
  return rules.compare_names(a.c_str(), b.c_str());
}

}  // namespace kvt
