// A file system held in memory, for the engine's tests: a tree of
// directories, regular files, symbolic links and other nodes (a FIFO or a
// device), reached through platform::FileSystem as the real one is, with
// faults injected on chosen calls and a hook that runs before each call, so
// that a test can fail a write, a close or a rename, or change the tree
// between two calls, without root, a small disk or a real race.
//
// Paths are absolute with "/" ("/src/a.txt"), or relative to the current
// directory ("/" unless set). An open file or directory refers to its node,
// as a descriptor does on POSIX: it keeps working when its name is removed or
// renamed, and a directory swapped for a link after it was opened never
// redirects a call made through its handle.
#ifndef KVT_TESTS_SUPPORT_MEMORY_FILE_SYSTEM_H_
#define KVT_TESTS_SUPPORT_MEMORY_FILE_SYSTEM_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace kvt::test {

class MemoryFileSystem : public platform::FileSystem {
 public:
  // The kinds of call that are counted, hooked and can be made to fail.
  enum class Op {
    kOpen,     // OpenRead, OpenDirectory, Directory::OpenChild, Directory::OpenForReading
    kCreate,   // Directory::CreateNew, Directory::Replace, ReplaceArchive
    kMakeDir,  // Directory::MakeChild
    kProbe,    // Directory::Probe: hooked and counted; it has no error to give
    kList,     // Directory::ListNames (fails by listing nothing), Directory::Enumerate
    kRemove,   // Directory::RemoveCreated
    kRead,     // ReadSome, ReadAt (and so Copy's reads)
    kWrite,    // WriteAll, WriteAllAt (and so Copy's writes)
    kResize,   // Resize
    kClose,    // an explicit Close, a commit's among them (a destructor's is silent)
    kRename,   // the rename that commits a replacement
  };
  static constexpr int kOps = static_cast<int>(Op::kRename) + 1;
  // How much a failing read or write moves before its error: nothing, or
  // half of what it was asked (a short write on a full disk, a read that
  // stops part way).
  enum class Part { kNothing, kHalf };
  // The owner given to nodes made without one, and the user the file system
  // serves (the link-owner rule of OpenForReading).
  static constexpr uint32_t kUser = 1000;

  MemoryFileSystem();
  ~MemoryFileSystem() override;
  MemoryFileSystem(const MemoryFileSystem&) = delete;
  MemoryFileSystem& operator=(const MemoryFileSystem&) = delete;

  // ------------------------------------------------ building and looking
  // Each makes the missing directories above the path; what was at the path
  // goes. Links in the path are followed, the last name's never.
  void AddFile(const std::string& path, std::string bytes, uint32_t owner = kUser);
  void AddDirectory(const std::string& path);  // like mkdir -p
  void AddLink(const std::string& path, const std::string& target, uint32_t owner = kUser);
  void AddOther(const std::string& path);
  // Removes the name (a directory with everything below it); open handles
  // keep their nodes. False when nothing was there.
  bool Remove(const std::string& path);
  // Moves a name over another, as rename(2) does; false when `from` is missing.
  bool Rename(const std::string& from, const std::string& to);
  void SetCurrentDirectory(const std::string& path);
  void SetUser(uint32_t uid);

  // A regular file's bytes; nothing for anything else (a link is not followed).
  std::optional<std::string> Read(const std::string& path) const;
  platform::PathKind Kind(const std::string& path) const;  // the last name not followed
  std::set<std::string> Names(const std::string& dir) const;  // hidden names included
  // Everything in the tree by absolute path, as test::Snapshot gives a tree
  // on disk: a file's bytes, "<dir>", "-> target" for a link, "<other>".
  std::map<std::string, std::string> Snapshot() const;

  // ------------------------------------------------ faults and the hook
  // The nth call of kind op from now (1: the next) fails with error, after
  // moving `part` for a read or a write. With a name, only calls on that name
  // are counted: a file's by the path it was opened or created by (a
  // replacement's, its commit's close and rename included, by the name it is
  // to replace), a directory's call by the directory's path and the name it
  // is given (a listing by the directory's path alone). A path given to the
  // file system itself goes by its absolute spelling with "/" between names
  // ("/out/a.kvt" for "\out\a.kvt" on Windows, or for "a.kvt" in "/out"),
  // links and ".." unresolved.
  void FailAt(Op op, int nth, platform::Error error, Part part = Part::kNothing, std::string name = {});
  // Faults set that have not fired yet.
  size_t FaultsPending() const;
  // Calls of each kind made so far.
  int Calls(Op op) const;
  // Run before each call, with the name as FailAt counts it and with the
  // tree unlocked, so that it may change the tree. Empty: none.
  void BeforeCall(std::function<void(Op op, std::string_view name)> hook);

  // ------------------------------------------------ platform::FileSystem
  platform::File OpenRead(const std::string& path, platform::Error* error) override;
  platform::Directory OpenDirectory(const std::string& path, platform::Error* error) override;
  std::unique_ptr<platform::Replacement> ReplaceArchive(const std::string& path,
                                                        platform::Error* error) override;
  platform::IoResult Copy(platform::File& in, int64_t* in_offset, platform::File& out, uint64_t count,
                          platform::CopyBuffer& buffer) override;
  std::string CurrentDirectory() override;
  platform::FileId Identify(const std::string& path) override;
  bool FileExists(const std::string& path) override;
  bool IsOutOfHandles(platform::Error error) const override;

 private:
  struct Node;
  using NodePtr = std::shared_ptr<Node>;
  // Where a path leads.
  struct Located {
    platform::Error error;  // on the way there; the last name may be missing without one
    NodePtr parent;         // the directory that holds the last name
    std::string name;       // the last name
    std::string path;       // the absolute path found, links resolved
    NodePtr node;           // what is there; null when nothing is
  };
  struct Fault {
    Op op;
    int remaining;
    platform::Error error;
    Part part;
    std::string name;
  };
  class FileHandle;
  class DirectoryHandle;
  class Replacing;

  // Runs the hook, then takes the lock and counts the call: the fault it
  // fires, if any, in *fired.
  std::unique_lock<std::mutex> Enter(Op op, const std::string& name, std::optional<Fault>* fired);
  // Resolves path from dir (whose absolute path is dir_path), following
  // links on the way and, when follow_last, the last one too. Locked.
  Located Resolve(NodePtr dir, const std::string& dir_path, std::string_view path, bool follow_last) const;
  Located ResolveFromCurrent(std::string_view path, bool follow_last) const;
  // The parent of `path`, made when missing, for the building calls. Locked.
  Located Place(const std::string& path);
  NodePtr NewNode(platform::PathKind kind, uint32_t owner);
  static void Attach(const NodePtr& dir, const std::string& name, NodePtr node);
  // A hidden temporary beside `name` in dir, to take its place; shown: the
  // name its calls go by. Locked.
  std::unique_ptr<platform::Replacement> NewReplacement(const NodePtr& dir, const std::string& name,
                                                        const std::string& shown);

  mutable std::mutex mutex_;
  NodePtr root_;
  std::string current_ = "/";
  uint32_t user_ = kUser;
  uint64_t next_id_ = 1;
  uint64_t next_temporary_ = 1;
  std::vector<Fault> faults_;
  int calls_[kOps] = {};
  std::function<void(Op, std::string_view)> hook_;
};

}  // namespace kvt::test

#endif  // KVT_TESTS_SUPPORT_MEMORY_FILE_SYSTEM_H_
