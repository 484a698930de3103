/*
 * An in-memory tree of nodes that stands in for the platform file system in tests. Directories own
 * their children through shared pointers, and each child keeps a weak link back to its parent.
 * Every counted call goes through Enter: it runs the optional hook, counts the call, may fire a
 * queued fault, and returns the mutex locked. FileHandle, DirectoryHandle and Replacing act on
 * nodes under that lock, and Replacing writes a hidden sibling that Commit renames over the
 * target. Resolve walks names and follows links, while the Add, Read and Snapshot helpers let a
 * test build the tree and inspect it.
 */
#include "memory_file_system.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <utility>

#include "platform/relative_path.h"

namespace kvt::test {

using platform::Error;
using platform::IoResult;
using platform::PathKind;

namespace {

// The engine of a Windows build joins paths with either separator.
#ifdef _WIN32
constexpr std::string_view kSeparators = platform::kWindowsSeparators;
#else
constexpr std::string_view kSeparators = platform::kPosixSeparators;
#endif

bool IsSeparator(char c) { return kSeparators.find(c) != std::string_view::npos; }
// Only a leading separator makes a path absolute, so a drive-letter prefix is just a name.
bool IsAbsolute(std::string_view path) { return !path.empty() && IsSeparator(path[0]); }

// The names between separators, empty ones left out.
std::vector<std::string> Split(std::string_view path) {
  std::vector<std::string> names;
  size_t start = 0;
  // The loop runs one past the end so that the last name is flushed. For "a//b/" it yields "a" and
  // "b", and the i > start test drops the empty names between and after the separators.
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || IsSeparator(path[i])) {
      if (i > start) names.emplace_back(path.substr(start, i - start));
      start = i + 1;
    }
  }
  return names;
}

std::string JoinNames(const std::vector<std::string>& names) {
  std::string path;
  // Every name gets a leading "/", so {"a","b"} gives "/a/b", and no names give "/" for the root.
  for (const std::string& name : names) path.append("/").append(name);
  return path.empty() ? "/" : path;
}

// A path as the calls on it are named: absolute, with "/" alone between
// names, "." and empty names left out; relative ones from `current`. Links
// and ".." are not resolved: it is how the caller spelled the path.
std::string Spelled(std::string_view path, const std::string& current) {
  // An absolute path drops current entirely; a relative one is appended to current's names, with
  // ".." kept as a name.
  std::vector<std::string> names = IsAbsolute(path) ? std::vector<std::string>() : Split(current);
  for (std::string& name : Split(path))
    if (name != ".") names.push_back(std::move(name));
  return JoinNames(names);
}

std::string Join(const std::string& dir, std::string_view name) {
  std::string path = dir;
  // A "/" is added only when dir lacks a trailing one, so Join("/", "x") is "/x", and an empty dir
  // also gives "/x".
  if (path.empty() || path.back() != '/') path += '/';
  return path.append(name);
}

}  // namespace

// One node per file, directory, link or other object, and its kind decides which fields matter.
// The id comes from a counter that is never reset and is reported as the file's identity.
struct MemoryFileSystem::Node {
  PathKind kind = PathKind::kFile;
  uint64_t id = 0;
  // Compared with the current user when OpenForReading follows a link.
  uint32_t owner = kUser;
  std::string bytes;   // a file's
  std::string target;  // a link's
  std::map<std::string, NodePtr, std::less<>> children;  // a directory's
  // Weak so that the owning child pointers form no cycle, and the root's stays empty.
  std::weak_ptr<Node> parent;                            // a directory's, for ".."
};

// ------------------------------------------------------------ open files

class MemoryFileSystem::FileHandle : public platform::FileHandle {
 public:
  // The name is the caller's spelled path, used to match faults and passed to the hook. When
  // writable is false, writes and resizes fail with EBADF.
  FileHandle(MemoryFileSystem* fs, NodePtr node, std::string name, bool writable)
      : fs_(fs), node_(std::move(node)), name_(std::move(name)), writable_(writable) {}

  const NodePtr& node() const { return node_; }

  // Nothing is released here; closing only counts the call and can report an injected fault.
  Error Close() override {
    std::optional<Fault> fault;
    auto lock = fs_->Enter(Op::kClose, name_, &fault);
    return fault ? fault->error : Error();
  }
  IoResult ReadSome(void* buffer, size_t n) override {
    std::optional<Fault> fault;
    auto lock = fs_->Enter(Op::kRead, name_, &fault);
    IoResult r = ReadLocked(buffer, n, position_, fault);
    // The position moves by what was actually moved, so a half fault leaves it partway.
    position_ += r.bytes;
    return r;
  }
  IoResult ReadAt(void* buffer, size_t n, uint64_t offset) override {
    std::optional<Fault> fault;
    auto lock = fs_->Enter(Op::kRead, name_, &fault);
    return ReadLocked(buffer, n, offset, fault);
  }
  IoResult WriteAll(const void* buffer, size_t n) override {
    std::optional<Fault> fault;
    auto lock = fs_->Enter(Op::kWrite, name_, &fault);
    IoResult r = WriteLocked(buffer, n, position_, fault);
    position_ += r.bytes;
    return r;
  }
  IoResult WriteAllAt(const void* buffer, size_t n, uint64_t offset) override {
    std::optional<Fault> fault;
    auto lock = fs_->Enter(Op::kWrite, name_, &fault);
    return WriteLocked(buffer, n, offset, fault);
  }
  // Seeking is not counted, hooked or faulted, and any offset is accepted; a later write past the
  // end zero-fills the gap.
  Error Seek(uint64_t offset) override {
    position_ = offset;
    return Error();
  }
  Error Resize(uint64_t size) override {
    std::optional<Fault> fault;
    auto lock = fs_->Enter(Op::kResize, name_, &fault);
    // The fault check comes before the writability check, so a queued resize fault fires even on a
    // read-only handle.
    if (fault) return fault->error;
    if (!writable_ || node_->kind != PathKind::kFile) return Error(EBADF);
    // Growing pads the file with zero bytes.
    node_->bytes.resize(static_cast<size_t>(size));
    return Error();
  }
  Error Status(platform::FileStatus* status) const override {
    // It takes the mutex directly instead of through Enter, so a status call is neither counted,
    // hooked nor faulted.
    std::lock_guard<std::mutex> lock(fs_->mutex_);
    status->size = node_->kind == PathKind::kFile ? node_->bytes.size() : 0;
    status->regular = node_->kind == PathKind::kFile;
    // The device part is always 1, so ids differ only by node id.
    status->id = platform::FileId{1, node_->id, true};
    return Error();
  }

 private:
  IoResult ReadLocked(void* buffer, size_t n, uint64_t offset, const std::optional<Fault>& fault) const {
    if (node_->kind == PathKind::kDirectory) return {0, Error(EISDIR)};
    if (node_->kind != PathKind::kFile) return {};  // a FIFO without a writer: its end
    const std::string& bytes = node_->bytes;
    // With 10 bytes, offset 8 and n 5, two bytes move; an offset at or past the end moves nothing.
    size_t moved = offset < bytes.size() ? std::min<size_t>(n, bytes.size() - static_cast<size_t>(offset)) : 0;
    // A half fault keeps at most n/2 bytes and a whole fault none, and the fault's error is
    // returned along with whatever moved. For example, n 8 at offset 0 of 10 bytes under a half
    // fault moves 4.
    if (fault) moved = fault->part == Part::kHalf ? std::min(moved, n / 2) : 0;
    if (moved > 0) std::memcpy(buffer, bytes.data() + offset, moved);
    return {moved, fault ? fault->error : Error()};
  }
  IoResult WriteLocked(const void* buffer, size_t n, uint64_t offset, const std::optional<Fault>& fault) {
    if (!writable_ || node_->kind != PathKind::kFile) return {0, Error(EBADF)};
    // A half fault writes n/2 bytes and still reports the error. The file grows to at + moved,
    // zero-filling any gap before offset.
    const size_t moved = !fault ? n : fault->part == Part::kHalf ? n / 2 : 0;
    std::string& bytes = node_->bytes;
    const size_t at = static_cast<size_t>(offset);
    if (bytes.size() < at + moved) bytes.resize(at + moved);
    if (moved > 0) std::memcpy(bytes.data() + at, buffer, moved);
    return {moved, fault ? fault->error : Error()};
  }

  MemoryFileSystem* fs_;
  NodePtr node_;
  std::string name_;
  bool writable_;
  // Used by ReadSome and WriteAll; the *At calls leave it alone.
  uint64_t position_ = 0;
};

// ------------------------------------------------------ replacement files

class MemoryFileSystem::Replacing : public platform::Replacement {
 public:
  // The temporary node already sits in dir under the temporary name, and the handle writes into
  // it. The members shown_ and node_ are declared before file_, so they are copied before the
  // moves into file_ empty shown and node; reordering the members would break that.
  Replacing(MemoryFileSystem* fs, NodePtr dir, std::string temporary, NodePtr node, std::string name,
            std::string shown)
      : fs_(fs),
        dir_(std::move(dir)),
        temporary_(std::move(temporary)),
        node_(node),
        name_(std::move(name)),
        shown_(shown),
        file_(std::make_unique<FileHandle>(fs, std::move(node), std::move(shown), /*writable=*/true)) {}

  ~Replacing() override {
    // The handle is closed first, whether or not the replacement is committed.
    file_ = platform::File();
    if (committed_) return;
    std::lock_guard<std::mutex> lock(fs_->mutex_);
    auto it = dir_->children.find(temporary_);
    // The temporary is dropped only if the same node still holds its name, so a file that has
    // since taken that name is left alone.
    if (it != dir_->children.end() && it->second == node_) dir_->children.erase(it);
  }

  platform::File& file() override { return file_; }

  Error Commit(bool /*durable: memory is as durable as it gets*/) override {
    // A close fault aborts the commit and leaves the temporary in place until destruction.
    if (Error closed = file_.Close()) return closed;
    std::optional<Fault> fault;
    auto lock = fs_->Enter(Op::kRename, shown_, &fault);
    if (fault) return fault->error;
    auto it = dir_->children.find(temporary_);
    // The temporary has been removed, or replaced by another node, since it was made.
    if (it == dir_->children.end() || it->second != node_) return Error(ENOENT);
    auto there = dir_->children.find(name_);
    // A directory at the destination is never overwritten, but any other node there, a link
    // included, is replaced by the new file.
    if (there != dir_->children.end() && there->second->kind == PathKind::kDirectory) return Error(EISDIR);
    dir_->children.erase(it);
    Attach(dir_, name_, node_);
    committed_ = true;
    return Error();
  }

 private:
  MemoryFileSystem* fs_;
  NodePtr dir_;
  std::string temporary_;
  NodePtr node_;
  std::string name_;
  std::string shown_;
  platform::File file_;
  bool committed_ = false;
};

// ------------------------------------------------------ open directories

class MemoryFileSystem::DirectoryHandle : public platform::DirectoryHandle {
 public:
  // The path is the directory's absolute spelled path; names are joined onto it for faults and for
  // resolution.
  DirectoryHandle(MemoryFileSystem* fs, NodePtr node, std::string path)
      : fs_(fs), node_(std::move(node)), path_(std::move(path)) {}

  std::unique_ptr<platform::DirectoryHandle> OpenChild(std::string_view relative, Error* error) const override {
    std::optional<Fault> fault;
    // The fault name is the relative path spelled from this directory.
    auto lock = fs_->Enter(Op::kOpen, Spelled(relative, path_), &fault);
    if (fault) return Fail(fault->error, error);
    const auto components = platform::SplitRelative(relative, kSeparators);
    if (!components) return Fail(Error(EXDEV), error);  // ".." would leave this directory
    NodePtr at = node_;
    std::string path = path_;
    // Each component must be an existing real directory. A link anywhere on the way fails with
    // ELOOP instead of being followed.
    for (const platform::PathComponent& component : *components) {
      auto it = at->children.find(component.name);
      if (it == at->children.end()) return Fail(Error(ENOENT), error);
      if (it->second->kind == PathKind::kLink) return Fail(Error(ELOOP), error);  // never followed
      if (it->second->kind != PathKind::kDirectory) return Fail(Error(ENOTDIR), error);
      at = it->second;
      path = Join(path, component.name);
    }
    *error = Error();
    return std::make_unique<DirectoryHandle>(fs_, at, path);
  }

  Error MakeChild(std::string_view name) const override {
    std::optional<Fault> fault;
    auto lock = fs_->Enter(Op::kMakeDir, Join(path_, name), &fault);
    if (fault) return fault->error;
    // Any existing name, whatever its kind, gives kErrorExists; the new directory belongs to the
    // current user.
    if (node_->children.find(name) != node_->children.end()) return platform::kErrorExists;
    Attach(node_, std::string(name), fs_->NewNode(PathKind::kDirectory, fs_->user_));
    return Error();
  }

  PathKind Probe(std::string_view name, bool follow_link) const override {
    std::optional<Fault> fault;
    auto lock = fs_->Enter(Op::kProbe, Join(path_, name), &fault);
    // A fired fault is consumed but ignored, so both resolution errors and absence read as
    // kMissing.
    const Located found = fs_->Resolve(node_, path_, name, follow_link);
    return found.error || !found.node ? PathKind::kMissing : found.node->kind;
  }

  platform::File CreateNew(std::string_view name, Error* error) const override {
    const std::string path = Join(path_, name);
    std::optional<Fault> fault;
    auto lock = fs_->Enter(Op::kCreate, path, &fault);
    *error = fault                                                         ? fault->error
             : node_->children.find(name) != node_->children.end() ? platform::kErrorExists
                                                                   : Error();
    if (*error) return platform::File();
    NodePtr file = fs_->NewNode(PathKind::kFile, fs_->user_);
    Attach(node_, std::string(name), file);
    return platform::File(std::make_unique<FileHandle>(fs_, file, path, /*writable=*/true));
  }

  Error RemoveCreated(std::string_view name, const platform::File& file) const override {
    std::optional<Fault> fault;
    auto lock = fs_->Enter(Op::kRemove, Join(path_, name), &fault);
    if (fault) return fault->error;
    // A handle of another type gives EBADF.
    const auto* ours = dynamic_cast<const FileHandle*>(file.handle());
    if (!ours) return Error(EBADF);
    auto it = node_->children.find(name);
    if (it == node_->children.end()) return Error(ENOENT);
    // The name is removed only while it still holds the node this handle created.
    if (it->second != ours->node()) return platform::kErrorExists;  // another file took its place
    node_->children.erase(it);
    return Error();
  }

  platform::File OpenForReading(std::string_view name, bool follow_link, Error* error) const override {
    const std::string path = Join(path_, name);
    std::optional<Fault> fault;
    auto lock = fs_->Enter(Op::kOpen, path, &fault);
    *error = fault ? fault->error : Error();
    if (*error) return platform::File();
    auto it = node_->children.find(name);
    if (it == node_->children.end()) {
      *error = Error(ENOENT);
      return platform::File();
    }
    NodePtr node = it->second;
    // Only a link that is itself the named entry is followed, and only when follow_link is set.
    if (node->kind == PathKind::kLink) {
      if (!follow_link) {
        *error = Error(ELOOP);
        return platform::File();
      }
      // Resolved from this directory, so a relative target is read against path_ and an absolute
      // one from the root.
      const Located target = fs_->Resolve(node_, path_, name, /*follow_last=*/true);
      *error = target.error ? target.error : !target.node ? Error(ENOENT) : Error();
      if (*error) return platform::File();
      // Another user's link leads only to that user's files.
      if (node->owner != fs_->user_ && node->owner != target.node->owner) {
        *error = platform::kErrorUntrustedLink;
        return platform::File();
      }
      node = target.node;
    }
    // Directories and other nodes open too; reading them then gives EISDIR, or end of data for
    // other nodes.
    return platform::File(std::make_unique<FileHandle>(fs_, node, path, /*writable=*/false));
  }

  std::unique_ptr<platform::Replacement> Replace(std::string_view name, Error* error) const override {
    const std::string path = Join(path_, name);
    std::optional<Fault> fault;
    auto lock = fs_->Enter(Op::kCreate, path, &fault);
    *error = fault ? fault->error : Error();
    if (*error) return nullptr;
    // Unlike ReplaceArchive, nothing at name is inspected here. A directory there makes Commit
    // fail with EISDIR, and a link there is overwritten rather than followed.
    return fs_->NewReplacement(node_, std::string(name), path);
  }

  void ListNames(const std::function<bool(std::string_view name, PathKind kind)>& visit) const override {
    std::optional<Fault> fault;
    auto lock = fs_->Enter(Op::kList, path_, &fault);
    if (fault) return;
    // A fault ends the call with no visit. Names are copied in map order, so a visitor that adds
    // or removes entries does not change this pass.
    std::vector<std::pair<std::string, PathKind>> names;
    for (const auto& [name, node] : node_->children) names.emplace_back(name, node->kind);
    lock.unlock();  // the visitor may call the file system
    for (const auto& [name, kind] : names)
      if (!visit(name, kind)) return;
  }

  Error Enumerate(const std::string& /*mask*/, const std::function<bool(const platform::DirEntry&)>& visit,
                  bool sizes) const override {
    std::optional<Fault> fault;
    auto lock = fs_->Enter(Op::kList, path_, &fault);
    if (fault) return fault->error;
    std::vector<platform::DirEntry> entries;
    // The mask is ignored and every child is listed. The "." and ".." entries come first as
    // enterable directories, then the children in name order.
    for (const char* dot : {".", ".."}) {
      platform::DirEntry& e = entries.emplace_back();
      e.name = dot;
      e.attributes = platform::kAttrDirectory;
      e.enter = true;
    }
    for (const auto& [name, node] : node_->children) entries.push_back(Entry(name, node, sizes));
    lock.unlock();  // the visitor may call the file system
    for (const platform::DirEntry& e : entries)
      if (!visit(e)) break;
    return Error();
  }

 private:
  std::unique_ptr<platform::DirectoryHandle> Fail(Error why, Error* error) const {
    *error = why;
    return nullptr;
  }

  // An entry as the POSIX listing fills it: without sizes, what the listing
  // tells alone; a link judged by what it leads to.
  platform::DirEntry Entry(const std::string& name, const NodePtr& node, bool sizes) const {
    platform::DirEntry e;
    e.name = name;
    const platform::FileId id{1, node->id, true};
    switch (node->kind) {
      case PathKind::kDirectory:
        e.attributes = platform::kAttrDirectory;
        e.enter = true;
        break;
      case PathKind::kFile:
        // A file's id is always given, but its size only when sizes is asked; otherwise the size
        // is marked unknown.
        e.id = id;
        if (sizes)
          e.size = node->bytes.size();
        else
          e.size_known = false;
        break;
      case PathKind::kOther:
        // Other objects are reported as not regular, with an id only when sizes is asked.
        e.regular = false;
        if (sizes) e.id = id;
        break;
      case PathKind::kLink: {
        e.link = true;
        // Resolved from this directory while Enumerate still holds the lock.
        const Located target = fs_->Resolve(node_, path_, name, /*follow_last=*/true);
        if (!target.error && target.node) {
          if (target.node->kind == PathKind::kDirectory) {
            e.attributes = platform::kAttrDirectory;  // reported as a directory, never entered
          } else {
            e.size = target.node->kind == PathKind::kFile ? target.node->bytes.size() : 0;
            e.regular = target.node->kind == PathKind::kFile;
            e.id = platform::FileId{1, target.node->id, true};
          }
        } else if (!sizes) {
          e.size_known = false;  // dangling: the open will say
        }
        break;
      }
      case PathKind::kMissing: break;
    }
    return e;
  }

  MemoryFileSystem* fs_;
  NodePtr node_;
  std::string path_;
};

// ------------------------------------------------------------ the tree

MemoryFileSystem::MemoryFileSystem() : root_(std::make_shared<Node>()) {
  // The root takes the first id and has no parent, so ".." at the root stays there.
  root_->kind = PathKind::kDirectory;
  root_->id = next_id_++;
}

MemoryFileSystem::~MemoryFileSystem() = default;

// Called with mutex_ held. Ids are never reused, even after a node is removed.
MemoryFileSystem::NodePtr MemoryFileSystem::NewNode(PathKind kind, uint32_t owner) {
  auto node = std::make_shared<Node>();
  node->kind = kind;
  node->owner = owner;
  node->id = next_id_++;
  return node;
}

void MemoryFileSystem::Attach(const NodePtr& dir, const std::string& name, NodePtr node) {
  // Any node already under name is replaced without checks; callers decide when that is allowed.
  node->parent = dir;
  dir->children[name] = std::move(node);
}

// Walks the path from dir, whose spelled path is dir_path, keeping a queue of names still to
// visit. A followed link pushes its target's names to the front of the queue, and an absolute
// target restarts at the root. For example, with /a/l -> /b and /b/f present, resolving "a/l/f"
// from "/" queues a, l, f; l is a link but not last, so "/b" is taken, and the walk ends at f with
// path /b/f.
MemoryFileSystem::Located MemoryFileSystem::Resolve(NodePtr dir, const std::string& dir_path,
                                                    std::string_view path, bool follow_last) const {
  Located at;
  std::vector<std::string> names = Split(dir_path);
  std::deque<std::string> pending;
  auto take = [&](std::string_view more) {
    if (IsAbsolute(more)) {
      dir = root_;
      names.clear();
    }
    std::vector<std::string> parts = Split(more);
    pending.insert(pending.begin(), parts.begin(), parts.end());
  };
  take(path);
  int links = 0;
  while (!pending.empty()) {
    const std::string name = std::move(pending.front());
    pending.pop_front();
    // The last flag is decided before "." or ".." is skipped, so "x/." does not end at name x: it
    // falls through to the directory case below.
    const bool last = pending.empty();
    if (name == ".") continue;
    if (name == "..") {
      // The parent pointer is empty only at the root, which therefore keeps ".." in place.
      if (NodePtr up = dir->parent.lock()) dir = up;
      if (!names.empty()) names.pop_back();
      continue;
    }
    auto it = dir->children.find(name);
    const NodePtr child = it == dir->children.end() ? nullptr : it->second;
    // A link in the middle of the path is always followed, but a link as the last name only when
    // follow_last is set. The 41st link gives ELOOP.
    if (child && child->kind == PathKind::kLink && (!last || follow_last)) {
      if (++links > 40) {
        at.error = Error(ELOOP);
        return at;
      }
      take(child->target);
      continue;
    }
    // The last name yields its parent and its name even when missing, with a null node, which lets
    // callers create it there.
    if (last) {
      at.parent = dir;
      at.name = name;
      at.node = child;
      names.push_back(name);
      at.path = JoinNames(names);
      return at;
    }
    if (!child) {
      at.error = Error(ENOENT);
      return at;
    }
    if (child->kind != PathKind::kDirectory) {
      at.error = Error(ENOTDIR);
      return at;
    }
    dir = child;
    names.push_back(name);
  }
  // The path ends at a directory: no name, or "." or "..".
  at.node = dir;
  at.parent = dir->parent.lock();
  // At the root, the parent is the root itself and the name is empty.
  if (!at.parent) at.parent = dir;
  at.name = names.empty() ? std::string() : names.back();
  at.path = JoinNames(names);
  return at;
}

// A relative path starts from current_, which is itself resolved from the root with links
// followed. If the current directory is missing or not a directory, every relative lookup fails,
// with ENOENT when no other error applies.
MemoryFileSystem::Located MemoryFileSystem::ResolveFromCurrent(std::string_view path, bool follow_last) const {
  if (IsAbsolute(path)) return Resolve(root_, "/", path, follow_last);
  const Located current = Resolve(root_, "/", current_, /*follow_last=*/true);
  if (current.error || !current.node || current.node->kind != PathKind::kDirectory) {
    Located none;
    none.error = current.error ? current.error : Error(ENOENT);
    return none;
  }
  return Resolve(current.node, current.path, path, follow_last);
}

// Called with mutex_ held. It creates each missing ancestor as a directory owned by the current
// user, one prefix at a time. The last name is resolved without following a link, so a link there
// is replaced and its target is left alone. For example, Place("/d/e/f") on an empty tree makes /d
// and then /d/e, returning parent /d/e and name f.
MemoryFileSystem::Located MemoryFileSystem::Place(const std::string& path) {
  const std::vector<std::string> names = Split(path);
  std::string prefix = IsAbsolute(path) ? "/" : "";
  for (size_t i = 0; i + 1 < names.size(); ++i) {
    prefix = Join(prefix, names[i]);
    const Located at = ResolveFromCurrent(prefix, /*follow_last=*/true);
    if (at.error) throw std::runtime_error(path + ": cannot be placed: " + at.error.Text());
    if (!at.node) {
      Attach(at.parent, at.name, NewNode(PathKind::kDirectory, user_));
    } else if (at.node->kind != PathKind::kDirectory) {
      throw std::runtime_error(path + ": " + prefix + " is no directory");
    }
  }
  Located at = ResolveFromCurrent(path, /*follow_last=*/false);
  // Throws when the path names no entry, such as "/".
  if (at.error || at.name.empty()) throw std::runtime_error(path + ": cannot be placed");
  return at;
}

void MemoryFileSystem::AddFile(const std::string& path, std::string bytes, uint32_t owner) {
  std::lock_guard<std::mutex> lock(mutex_);
  const Located at = Place(path);
  NodePtr file = NewNode(PathKind::kFile, owner);
  file->bytes = std::move(bytes);
  // Any node already at that name, a directory included, is replaced.
  Attach(at.parent, at.name, file);
}

void MemoryFileSystem::AddDirectory(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  const Located at = Place(path);
  // An existing directory is kept with its contents; anything else there is replaced.
  if (!at.node || at.node->kind != PathKind::kDirectory)
    Attach(at.parent, at.name, NewNode(PathKind::kDirectory, user_));
}

void MemoryFileSystem::AddLink(const std::string& path, const std::string& target, uint32_t owner) {
  std::lock_guard<std::mutex> lock(mutex_);
  const Located at = Place(path);
  NodePtr link = NewNode(PathKind::kLink, owner);
  // The target is stored as given and resolved only when the link is used.
  link->target = target;
  Attach(at.parent, at.name, link);
}

void MemoryFileSystem::AddOther(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  const Located at = Place(path);
  Attach(at.parent, at.name, NewNode(PathKind::kOther, user_));
}

bool MemoryFileSystem::Remove(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The named entry itself is removed, a link rather than its target, along with any subtree
  // beneath it.
  const Located at = ResolveFromCurrent(path, /*follow_last=*/false);
  if (at.error || !at.node || at.node == root_) return false;
  at.parent->children.erase(at.name);
  return true;
}

bool MemoryFileSystem::Rename(const std::string& from, const std::string& to) {
  std::lock_guard<std::mutex> lock(mutex_);
  const Located source = ResolveFromCurrent(from, /*follow_last=*/false);
  const Located destination = ResolveFromCurrent(to, /*follow_last=*/false);
  // Whatever is at the destination, a directory included, is replaced. The destination must name
  // an entry, so "/" is refused.
  if (source.error || !source.node || source.node == root_ || destination.error || destination.name.empty())
    return false;
  NodePtr node = source.node;
  source.parent->children.erase(source.name);
  Attach(destination.parent, destination.name, node);
  return true;
}

void MemoryFileSystem::SetCurrentDirectory(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The path is stored unresolved and resolved anew on each relative lookup, so it may name a
  // directory that does not exist yet.
  current_ = path;
}

void MemoryFileSystem::SetUser(uint32_t uid) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Nodes created from now on belong to uid, and link ownership checks compare against it.
  user_ = uid;
}

std::optional<std::string> MemoryFileSystem::Read(const std::string& path) const {
  std::lock_guard<std::mutex> lock(mutex_);
  // A link is not followed, so reading a link's path gives nullopt.
  const Located at = ResolveFromCurrent(path, /*follow_last=*/false);
  if (at.error || !at.node || at.node->kind != PathKind::kFile) return std::nullopt;
  return at.node->bytes;
}

PathKind MemoryFileSystem::Kind(const std::string& path) const {
  std::lock_guard<std::mutex> lock(mutex_);
  // A link reports kLink rather than its target's kind.
  const Located at = ResolveFromCurrent(path, /*follow_last=*/false);
  return at.error || !at.node ? PathKind::kMissing : at.node->kind;
}

std::set<std::string> MemoryFileSystem::Names(const std::string& dir) const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Unlike Read and Kind, a link to a directory is followed here.
  const Located at = ResolveFromCurrent(dir, /*follow_last=*/true);
  std::set<std::string> names;
  if (!at.error && at.node)
    for (const auto& child : at.node->children) names.insert(child.first);
  return names;
}

std::map<std::string, std::string> MemoryFileSystem::Snapshot() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::map<std::string, std::string> tree;
  // Each path maps to a file's bytes or to a marker for links, other objects and directories, and
  // a directory's children follow its own marker. For example: {"/d": "<dir>", "/d/f": "hi"}.
  std::function<void(const NodePtr&, const std::string&)> add = [&](const NodePtr& dir, const std::string& at) {
    for (const auto& [name, node] : dir->children) {
      const std::string path = Join(at, name);
      switch (node->kind) {
        case PathKind::kFile: tree[path] = node->bytes; break;
        case PathKind::kLink: tree[path] = "-> " + node->target; break;
        case PathKind::kOther: tree[path] = "<other>"; break;
        case PathKind::kDirectory:
          tree[path] = "<dir>";
          add(node, path);
          break;
        case PathKind::kMissing: break;
      }
    }
  };
  add(root_, "/");
  return tree;
}

// ------------------------------------------------------ faults and the hook

void MemoryFileSystem::FailAt(Op op, int nth, Error error, Part part, std::string name) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The nth argument becomes the fault's countdown, so 1 fires on the first matching call and 3 on
  // the third. An empty name matches any path.
  faults_.push_back({op, nth, error, part, std::move(name)});
}

size_t MemoryFileSystem::FaultsPending() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return faults_.size();
}

int MemoryFileSystem::Calls(Op op) const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Every Enter of op is counted, whether or not a fault fired.
  return calls_[static_cast<int>(op)];
}

void MemoryFileSystem::BeforeCall(std::function<void(Op op, std::string_view name)> hook) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The hook runs before each counted call, outside the lock.
  hook_ = std::move(hook);
}

// The hook is copied under the lock and run unlocked, so it may call the file system or change the
// tree. The lock is then taken again and returned held, so the caller's own work happens under it.
std::unique_lock<std::mutex> MemoryFileSystem::Enter(Op op, const std::string& name,
                                                     std::optional<Fault>* fired) {
  std::function<void(Op, std::string_view)> hook;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    hook = hook_;
  }
  if (hook) hook(op, name);
  std::unique_lock<std::mutex> lock(mutex_);
  ++calls_[static_cast<int>(op)];
  // Each matching fault counts down in queue order until one reaches zero; that one fires and is
  // removed, and later faults are not touched. With A queued at 2 and B at 1, the first call turns
  // A to 1 and fires B, and the second call fires A.
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    if (it->op != op || (!it->name.empty() && it->name != name)) continue;
    if (--it->remaining <= 0) {
      *fired = *it;
      faults_.erase(it);
      break;
    }
  }
  return lock;
}

// ------------------------------------------------------ the file system's calls

std::unique_ptr<platform::Replacement> MemoryFileSystem::NewReplacement(const NodePtr& dir,
                                                                        const std::string& name,
                                                                        const std::string& shown) {
  // A hidden name beside the one replaced, as the portable POSIX code makes.
  std::string temporary;
  // Called with mutex_ held. The counter is never reset, and names already in dir are skipped; for
  // example, name "t.kvt" with counter 0 gives ".t.kvt.00000000.tmp".
  do {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%08llx.tmp", static_cast<unsigned long long>(next_temporary_++));
    temporary = ".";
    temporary.append(name.substr(0, 200)).append(suffix);
  } while (dir->children.count(temporary));
  NodePtr node = NewNode(PathKind::kFile, user_);
  Attach(dir, temporary, node);
  return std::make_unique<Replacing>(this, dir, temporary, node, name, shown);
}

platform::File MemoryFileSystem::OpenRead(const std::string& path, Error* error) {
  // The fault name is spelled from the current directory without resolving links or "..".
  const std::string name = Spelled(path, CurrentDirectory());
  std::optional<Fault> fault;
  auto lock = Enter(Op::kOpen, name, &fault);
  const Located at = ResolveFromCurrent(path, /*follow_last=*/true);
  *error = fault ? fault->error : at.error ? at.error : !at.node ? Error(ENOENT) : Error();
  // The open follows links, but only a regular file is accepted.
  if (!*error && at.node->kind != PathKind::kFile) *error = platform::kErrorNotRegular;
  if (*error) return platform::File();
  return platform::File(std::make_unique<FileHandle>(this, at.node, name, /*writable=*/false));
}

platform::Directory MemoryFileSystem::OpenDirectory(const std::string& path, Error* error) {
  std::optional<Fault> fault;
  auto lock = Enter(Op::kOpen, Spelled(path, CurrentDirectory()), &fault);
  // An empty path means the current directory.
  const Located at = ResolveFromCurrent(path.empty() ? "." : path, /*follow_last=*/true);
  *error = fault ? fault->error : at.error ? at.error : !at.node ? Error(ENOENT) : Error();
  if (!*error && at.node->kind != PathKind::kDirectory) *error = Error(ENOTDIR);
  if (*error) return platform::Directory();
  return platform::Directory(std::make_unique<DirectoryHandle>(this, at.node, at.path));
}

// A link is followed, so its target file is what gets replaced. A missing name is accepted, but a
// link that leads nowhere gives kErrorDanglingLink, and anything other than a file gives
// kErrorNotRegular.
std::unique_ptr<platform::Replacement> MemoryFileSystem::ReplaceArchive(const std::string& path, Error* error) {
  const std::string name = Spelled(path, CurrentDirectory());
  std::optional<Fault> fault;
  auto lock = Enter(Op::kCreate, name, &fault);
  const Located at = ResolveFromCurrent(path, /*follow_last=*/true);
  *error = fault ? fault->error : at.error;
  if (!*error && !at.node) {
    // Nothing there, or a link that leads to nothing.
    const Located own = ResolveFromCurrent(path, /*follow_last=*/false);
    if (own.node && own.node->kind == PathKind::kLink) *error = platform::kErrorDanglingLink;
  } else if (!*error && at.node->kind != PathKind::kFile) {
    *error = platform::kErrorNotRegular;  // left alone
  }
  if (!*error && at.name.empty()) *error = platform::kErrorIsDirectory;
  if (*error) return nullptr;
  // A link is followed: its target is replaced in the target's directory.
  return NewReplacement(at.parent, at.name, name);
}

platform::IoResult MemoryFileSystem::Copy(platform::File& in, int64_t* in_offset, platform::File& out,
                                          uint64_t count, platform::CopyBuffer& buffer) {
  return platform::CopyThroughBuffer(in, in_offset, out, count, buffer);
}

platform::FileId MemoryFileSystem::Identify(const std::string& path) {
  // Like Status, this call is not counted, hooked or faulted, and a missing path gives a default
  // FileId.
  std::lock_guard<std::mutex> lock(mutex_);
  const Located at = ResolveFromCurrent(path, /*follow_last=*/true);
  if (at.error || !at.node) return platform::FileId{};
  return platform::FileId{1, at.node->id, true};
}

bool MemoryFileSystem::FileExists(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  const Located at = ResolveFromCurrent(path, /*follow_last=*/true);
  // True for files, other objects, and links that lead to either; false for directories and
  // missing paths.
  return !at.error && at.node && at.node->kind != PathKind::kDirectory;
}

bool MemoryFileSystem::IsOutOfHandles(Error error) const {
  // The shown code produces these two errors only through injected faults.
  return error == Error(EMFILE) || error == Error(ENFILE);
}

std::string MemoryFileSystem::CurrentDirectory() {
  std::lock_guard<std::mutex> lock(mutex_);
  return current_;
}

}  // namespace kvt::test
