// Recursive file search, wildcard matching and file-name comparison.
#ifndef KVT_ENGINE_SEARCH_H_
#define KVT_ENGINE_SEARCH_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "path_rules.h"
#include "platform/file_system.h"

namespace kvt {

// A directory entry as the walk hands it over.
using TSearchRec = platform::DirEntry;

// Called for every entry met; a nonzero result ends the enumeration of the
// directory being read (and keeps the walk out of a directory entry).
using FoundFn = std::function<int32_t(const std::string& path, const TSearchRec& entry)>;

// Lists one directory, whole: the prefix (directory and separator) and the
// mask; no error, or the one that kept it from being read (in full).
using EnumerateFn = std::function<platform::Error(const std::string& prefix, const std::string& mask,
                                      const std::function<bool(const TSearchRec&)>& visit)>;

// Told of a directory that could not be read (in full): its path, without a
// trailing separator, and the error.
using WalkProblemFn = std::function<void(const std::string& directory, platform::Error error)>;

// Walks the tree below directory depth-first, pre-order, in the order the
// file system lists entries. Symbolic links to directories are reported as
// directories but never entered, so the walk cannot loop. The walk keeps
// its place on the heap, not on the stack: any depth can be walked. Without
// an enumerator the file system is read, each directory opened from its
// parent's handle (platform::TreeReader on fs). A directory that cannot be read
// yields what it gave, and is told to problem.
void SearchRecursive(const std::string& directory, const FoundFn& found,
                     const PathRules& rules = NativeRules(), const EnumerateFn& enumerate = {},
                     const WalkProblemFn& problem = {},
                     platform::FileSystem& fs = platform::FileSystem::System());

// True when name fits mask: "*" takes any run of characters, "?" exactly one.
bool MatchesWildcard(std::string_view mask, std::string_view name,
                     const PathRules& rules = NativeRules());

// 0 when the two names are equal by the platform's rule.
int32_t CompareFileNames(const std::string& a, const std::string& b,
                         const PathRules& rules = NativeRules());

}  // namespace kvt

#endif  // KVT_ENGINE_SEARCH_H_
