// The walk's reader of a file system, written once over Directory.
#ifndef KVT_ENGINE_PLATFORM_TREE_READER_H_
#define KVT_ENGINE_PLATFORM_TREE_READER_H_

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "file_system.h"

namespace kvt::platform {

// Lists the tree below a directory for the walk: each directory is opened
// from its parent's handle as the walk goes down, so that a link swapped in
// meanwhile is never entered. Called with the walk's prefixes: the root's
// first, then always a child of a directory listed before and not yet left
// (depth first). At most kMaxOpen directories are held open, whatever the
// depth; one whose handle was let go is opened again from the nearest
// ancestor still open, one name at a time. Running out of handles closes
// more of them and tries again.
class TreeReader {
 public:
  static constexpr size_t kMaxOpen = 16;
  // root: the walk's root, already open; or none, to open it by its prefix.
  // sizes: as Directory::Enumerate takes it.
  explicit TreeReader(FileSystem& fs, const Directory* root = nullptr, bool sizes = true)
      : fs_(fs), root_(root), sizes_(sizes) {}
  // No error, or the one that kept the directory from being read.
  Error operator()(const std::string& prefix, const std::string& mask,
                   const std::function<bool(const DirEntry&)>& visit);

 private:
  struct Level {
    size_t prefix_size;  // its prefix is current_'s first prefix_size characters
    std::string name;    // its name in its parent
    Directory dir;       // closed when let go
  };
  // Opens level i from the nearest ancestor that is open.
  Error Reopen(size_t i);
  // Opens the child `name` of `parent`, closing other levels' handles while
  // the system has none left.
  Directory OpenChild(const Directory& parent, const std::string& name, size_t keep, Error* error);
  // Lets go of the outermost open handle other than level keep's; false
  // when there is none.
  bool LetGo(size_t keep);
  const Directory* At(size_t i) const;

  FileSystem& fs_;
  const Directory* root_;
  bool sizes_;
  std::string current_;        // the prefix of the innermost level
  std::vector<Level> levels_;  // outermost first
};

}  // namespace kvt::platform

#endif  // KVT_ENGINE_PLATFORM_TREE_READER_H_
