// The walk's reader of the file system, written once over Directory.
#include <string_view>

#include "file_system.h"

namespace kvt::platform {

void TreeReader::operator()(const std::string& prefix, const std::string& mask,
                            const std::function<bool(const DirEntry&)>& visit) {
  Directory opened;
  const Directory* dir = nullptr;
  int error = 0;
  if (open_.empty() && root_) {
    dir = root_;
  } else if (!open_.empty() && prefix.size() > open_.back().prefix.size() + 1 &&
             prefix.compare(0, open_.back().prefix.size(), open_.back().prefix) == 0) {
    // A child of the directory being listed: its name between the parent's
    // prefix and the separator that ends its own.
    const Level& parent = open_.back();
    std::string_view name(prefix);
    name = name.substr(parent.prefix.size(), prefix.size() - parent.prefix.size() - 1);
    opened = parent.dir->OpenChild(name, &error);
    dir = &opened;
  } else {
    opened = Directory::Open(prefix, &error);
    dir = &opened;
  }
  if (!dir->is_open()) return;  // a directory that cannot be read yields nothing
  open_.push_back({prefix, dir});
  struct Pop {
    std::vector<Level>& levels;
    ~Pop() { levels.pop_back(); }
  } pop{open_};
  dir->Enumerate(mask, visit);
}

}  // namespace kvt::platform
