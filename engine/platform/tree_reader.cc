// The walk's reader of the file system, written once over Directory.
#include <string_view>

#include "tree_reader.h"

namespace kvt::platform {

const Directory* TreeReader::At(size_t i) const {
  if (i == 0 && root_) return root_;
  return &levels_[i].dir;
}

bool TreeReader::LetGo(size_t keep) {
  // The outermost first: the walk comes back to it last.
  for (size_t i = root_ ? 1 : 0; i < levels_.size(); ++i) {
    if (i != keep && levels_[i].dir.is_open()) {
      levels_[i].dir = Directory();
      return true;
    }
  }
  return false;
}

Directory TreeReader::OpenChild(const Directory& parent, const std::string& name, size_t keep,
                                Error* error) {
  for (;;) {
    Directory child = parent.OpenChild(name, error);
    if (child.is_open() || !fs_.IsOutOfHandles(*error) || !LetGo(keep)) return child;
  }
}

Error TreeReader::Reopen(size_t i) {
  size_t open = i;
  while (open > 0 && !At(open)->is_open()) --open;
  Error error;
  if (!At(open)->is_open()) {
    // Not even the root is held: it is opened again by its prefix.
    levels_[0].dir = fs_.OpenDirectory(current_.substr(0, levels_[0].prefix_size), &error);
    if (!levels_[0].dir.is_open()) return error;
  }
  // Down again, one name at a time, each from the handle of the one before.
  for (size_t k = open + 1; k <= i; ++k) {
    levels_[k].dir = OpenChild(*At(k - 1), levels_[k].name, k - 1, &error);
    if (!levels_[k].dir.is_open()) return error;
  }
  return Error();
}

Error TreeReader::operator()(const std::string& prefix, const std::string& mask,
                             const std::function<bool(const DirEntry&)>& visit) {
  // Leave the levels that are not on the way to this directory.
  while (!levels_.empty()) {
    const size_t size = levels_.back().prefix_size;
    if (prefix.size() > size + 1 && prefix.compare(0, size, current_, 0, size) == 0) break;
    levels_.pop_back();
  }
  Error error;
  Directory dir;
  std::string name;
  if (levels_.empty()) {
    if (!root_) dir = fs_.OpenDirectory(prefix, &error);
  } else {
    // A child of the innermost level: its name between the parent's prefix
    // and the separator that ends its own.
    const size_t parent = levels_.size() - 1;
    name = prefix.substr(levels_.back().prefix_size,
                         prefix.size() - levels_.back().prefix_size - 1);
    if (!At(parent)->is_open() && (error = Reopen(parent))) return error;
    // Bounded, whatever the depth: the outermost handles go first, before
    // the new one is opened.
    size_t held = 0;
    for (const Level& level : levels_) held += level.dir.is_open() ? 1 : 0;
    while (held >= kMaxOpen && LetGo(parent)) --held;
    dir = OpenChild(*At(parent), name, parent, &error);
  }
  const Directory* listed = levels_.empty() && root_ ? root_ : &dir;
  if (!listed->is_open()) return error;
  current_ = prefix;
  levels_.push_back({prefix.size(), std::move(name), std::move(dir)});
  // The listing takes a handle of its own for a moment: one let go of
  // elsewhere lets it start again, when it had listed nothing yet.
  bool listed_some = false;
  auto counting = [&](const DirEntry& entry) {
    listed_some = true;
    return visit(entry);
  };
  for (;;) {
    error = At(levels_.size() - 1)->Enumerate(mask, counting, sizes_);
    if (!error || listed_some || !fs_.IsOutOfHandles(error) || !LetGo(levels_.size() - 1)) return error;
  }
}

}  // namespace kvt::platform
