/*
 * Turns a tree on disk into a map from relative path to content, and filters the directories out
 * of such a map.
 */
#include <filesystem>

#include "test_support.h"

namespace kvt::test {

TreeSnapshot Snapshot(const std::string& root) {
  namespace fs = std::filesystem;
  TreeSnapshot out;
  // Links to directories are recorded, not entered: the iterator does not follow them by default,
  // and is_symlink checks the entry itself.
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string rel = e.path().lexically_relative(root).generic_string();
    if (e.is_symlink())
      out[rel] = "-> " + fs::read_symlink(e.path()).string();
    else if (e.is_directory())
      out[rel] = kDirectoryEntry;
    else
      out[rel] = ReadFile(e.path().string());
  }
  return out;
}

TreeSnapshot WithoutDirectories(const TreeSnapshot& snapshot) {
  TreeSnapshot rest;
  for (const auto& [path, what] : snapshot)
    if (what != kDirectoryEntry) rest.emplace(path, what);
  return rest;
}

}  // namespace kvt::test
