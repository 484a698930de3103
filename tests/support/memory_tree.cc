/*
 * Serves SearchRecursive a directory tree held in two maps. Add stores each prefix's entries
 * behind "." and "..", and Fail stores an error for a prefix. The enumerator records every prefix
 * and mask asked for, visits that prefix's entries in order, and returns its stored error.
 */
#include "test_support.h"

#include <cerrno>

namespace kvt::test {

TSearchRec MemoryTree::File(const std::string& name, uint64_t size) {
  TSearchRec e;
  e.name = name;
  e.size = size;
  return e;
}

TSearchRec MemoryTree::Dir(const std::string& name, bool enter) {
  TSearchRec e;
  e.name = name;
  e.attributes = platform::kAttrDirectory;
  e.enter = enter;
  return e;
}

void MemoryTree::Add(const std::string& prefix, std::vector<TSearchRec> entries) {
  std::vector<TSearchRec> all = {Dir("."), Dir("..")};
  all.insert(all.end(), entries.begin(), entries.end());
  dirs_[prefix] = std::move(all);
}

EnumerateFn MemoryTree::Enumerator() {
  return [this](const std::string& prefix, const std::string& mask,
                const std::function<bool(const TSearchRec&)>& visit) {
    listed.push_back(prefix + mask);
    const auto failed = errors_.find(prefix);
    const platform::Error error(failed == errors_.end() ? 0 : failed->second);
    auto it = dirs_.find(prefix);
    // A prefix never added returns its stored error, or ENOENT when Fail set none.
    if (it == dirs_.end()) return error ? error : platform::Error(ENOENT);
    for (const TSearchRec& e : it->second)
      if (!visit(e)) return platform::Error();
    return error;
  };
}

}  // namespace kvt::test
