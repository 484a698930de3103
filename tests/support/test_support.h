// What the tests share: scratch directories and files, deterministic
// contents, raw archives built byte by byte, snapshots of trees on disk,
// listings through ListKVT, directory trees held in memory for the walk,
// the scripts of fakes, and a recorder of progress calls.
#ifndef KVT_TESTS_SUPPORT_TEST_SUPPORT_H_
#define KVT_TESTS_SUPPORT_TEST_SUPPORT_H_

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kvt_abi.h"
#include "progress.h"
#include "search.h"

namespace kvt::test {

// The separator that the engine of this build joins paths with.
#ifdef _WIN32
constexpr char kSep = '\\';
#else
constexpr char kSep = '/';
#endif

// path with every "/" turned into the build's separator: how the engine
// spells a path that a test writes with slashes.
std::string Native(std::string path);

// The platform's error number for a file that does not exist.
extern const int kErrorNoSuchFile;

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class ScopedTempDir {
 public:
  ScopedTempDir();
  ~ScopedTempDir();
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;
  const std::string& path() const { return path_; }
  // path() + separator + relative, in the build's separators.
  std::string operator/(const std::string& relative) const { return path_ + kSep + Native(relative); }

 private:
  std::string path_;
};

// Changes the current directory for the life of the object.
class ScopedCurrentDir {
 public:
  explicit ScopedCurrentDir(const std::string& dir);
  ~ScopedCurrentDir();

 private:
  std::string saved_;
};

// Ends the test program if the object lives longer than the given time, so
// that a call that runs away fails the run instead of hanging it.
class Deadline {
 public:
  explicit Deadline(unsigned seconds);
  ~Deadline();
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;

 private:
  void* timer_ = nullptr;
};

// How many open files of this process refer to the file at path. Where the
// platform cannot count them (Windows) it tells 1 when any is open, else 0.
int HandlesOpenTo(const std::string& path);

void WriteFile(const std::string& path, const std::string& bytes);
// Distinct, deterministic contents of size bytes, every byte value included.
// (tests/support/kvt_archive.py and the C client make the same bytes.)
std::string Content(size_t size, unsigned seed);
std::string ReadFile(const std::string& path);  // throws when it cannot be read
// The bytes of a file; empty when it cannot be opened.
std::string ReadFileIfAny(const std::string& path);
// prefix followed by n in decimal, a name such as "m3". ("m" +
// std::to_string(n) makes g++ 12 at -O3 warn falsely with -Wrestrict.)
std::string Numbered(const std::string& prefix, long long n);
bool Exists(const std::string& path);
void MakeDirs(const std::string& path);  // like mkdir -p
// The names in a directory (not below it), to see that nothing else, such as
// a temporary, was left there.
std::set<std::string> NamesIn(const std::string& dir);

// ------------------------------------------------------------ raw archives

// One entry of a raw archive, with the member's bytes.
struct RawMember {
  std::string name;         // written into FileName; may fill all 30 bytes
  std::string destination;  // written into Destination; may fill all 15 bytes
  std::string data;
  int64_t size = -1;        // FileSize to store; -1 stores data.size()
  uint32_t number = 0;      // FileNumber to store; 0 stores the position
};

// Bytes of an archive as the writer lays it out: header, table, data,
// trailer. Fields can be overridden to build damaged archives.
struct RawArchive {
  std::vector<RawMember> members;
  int64_t file_count = -1;   // -1: members.size()
  uint32_t compression = 1;
  int64_t data_start = -1;   // -1: 16 + 53 x members
  bool trailer = true;
  std::string Bytes() const;
};

// The trailer's four bytes, as they end every archive the writer makes.
inline constexpr std::string_view kTrailer{"\x26\x0D\x80\x0B", 4};

// ---------------------------------------------------------- trees on disk

// Everything below a directory by its path relative to it, with "/" between
// the components: a file's bytes, kDirectoryEntry for a directory, and "-> "
// and the target for a symbolic link (never followed).
using TreeSnapshot = std::map<std::string, std::string>;
inline constexpr std::string_view kDirectoryEntry = "<dir>";
TreeSnapshot Snapshot(const std::string& root);
// The snapshot without its directories.
TreeSnapshot WithoutDirectories(const TreeSnapshot& snapshot);

// ---------------------------------------------------------------- listing

// What ListKVT gave for an archive: its result, and a copy of what every call
// of the callback received.
struct Listing {
  int32_t result = 0;
  std::vector<TArchiveHeader> headers;  // the header of every call, in order
  std::vector<TListItem> items;         // the item of every call that had one
  int header_only_calls = 0;            // calls without an item
  bool operator==(const Listing& other) const;  // byte for byte
};

// Lists archive through ListKVT. The callback finds its listing through a
// thread-local pointer, so that threads may list at once; a callback made on
// a thread that is not listing is counted by StrayListCalls (and asked to
// stop).
Listing List(const std::string& archive);
int StrayListCalls();

// ------------------------------------------------------ trees in memory

// A directory tree in memory for SearchRecursive: the entries listed for
// each enumeration prefix (directory and separator), with "." and ".." first
// as a file system gives them. The masks asked for are ignored.
class MemoryTree {
 public:
  static TSearchRec File(const std::string& name, uint64_t size = 0);
  // enter false: a directory that the walk must not go into (a link).
  static TSearchRec Dir(const std::string& name, bool enter = true);

  // Sets what prefix lists, after "." and "..".
  void Add(const std::string& prefix, std::vector<TSearchRec> entries);
  // Makes the listing of prefix fail with error, after what Add gave it.
  void Fail(const std::string& prefix, int error) { errors_[prefix] = error; }
  // Lists the tree; the enumerator refers to this object, which must outlive
  // the walk.
  EnumerateFn Enumerator();

  std::vector<std::string> listed;  // prefix + mask of every enumeration

 private:
  std::map<std::string, std::vector<TSearchRec>> dirs_;
  std::map<std::string, int> errors_;
};

// ------------------------------------------------------------------ fakes

// The first answer of a fake's script (a std::deque or QList), taken off it;
// otherwise when the script has run out.
template <typename Script, typename T>
T TakeFront(Script& script, T otherwise) {
  if (!script.empty()) {
    otherwise = std::move(script.front());
    script.pop_front();
  }
  return otherwise;
}

// --------------------------------------------------------------- progress

// One progress call, with the path copied.
struct ProgressCall {
  std::string path;
  int32_t index, size, written;
  uint32_t file_count;  // the header's FileCount at the call
  bool operator==(const ProgressCall&) const = default;
};

// A ProgressFn that records every call.
class ProgressRecorder {
 public:
  ProgressFn fn();
  std::vector<ProgressCall> calls;
};

}  // namespace kvt::test

#endif  // KVT_TESTS_SUPPORT_TEST_SUPPORT_H_
