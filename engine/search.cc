#include "search.h"

#include <functional>
#include <vector>

#include "ascii.h"
#include "platform/tree_reader.h"

namespace kvt {
namespace {

// One directory being walked: its entries, the next to visit, and the
// length of its prefix in the walk's path.
struct Frame {
  std::vector<TSearchRec> entries;
  size_t next = 0;
  size_t prefix_size = 0;
};

void Walk(const std::string& dir, const FoundFn& found, const PathRules& rules,
          const EnumerateFn& enumerate, const WalkProblemFn& problem) {
  std::string path = dir + rules.separator;  // the prefix of the innermost directory
  std::vector<Frame> stack;
  auto list = [&] {
    Frame frame;
    frame.prefix_size = path.size();
    platform::Error error = enumerate(path, rules.all_files, [&](const TSearchRec& entry) {
      frame.entries.push_back(entry);
      return true;
    });
    if (error && problem) problem(path.substr(0, path.size() - 1), error);
    stack.push_back(std::move(frame));
  };
  list();
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next == frame.entries.size()) {
      stack.pop_back();
      continue;
    }
    const TSearchRec& entry = frame.entries[frame.next++];
    const bool directory = (entry.attributes & platform::kAttrDirectory) != 0;
    if (directory && (entry.name == "." || entry.name == "..")) continue;
    path.resize(frame.prefix_size);
    path += entry.name;
    if (found && found(path, entry) != 0) {
      frame.next = frame.entries.size();  // the rest of this directory is passed over
      continue;
    }
    if (directory && entry.enter) {
      path += rules.separator;
      list();
    }
  }
}

char Fold(char c, bool fold) { return fold ? UpperAscii(c) : c; }

}  // namespace

void SearchRecursive(const std::string& directory, const FoundFn& found, const PathRules& rules,
                     const EnumerateFn& enumerate, const WalkProblemFn& problem,
                     platform::FileSystem& fs) {
  // Without its separators at the end: the walk puts one after it.
  std::string dir = DirectoryPrefix(directory, rules);
  dir.pop_back();
  if (enumerate) {
    Walk(dir, found, rules, enumerate, problem);
  } else {
    platform::TreeReader reader(fs);
    Walk(dir, found, rules, std::ref(reader), problem);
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
