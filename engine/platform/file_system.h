// The engine's one door to the file system. Each platform supplies its own
// implementation (file_system_posix.cc, file_system_win32.cc); the engine's
// logic above it is written once. Errors are returned as the platform's error
// numbers (errno or GetLastError), never thrown.
#ifndef KVT_ENGINE_PLATFORM_FILE_SYSTEM_H_
#define KVT_ENGINE_PLATFORM_FILE_SYSTEM_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kvt::platform {

// Directory bit of an entry's attributes, as the directory enumeration gives it.
constexpr uint32_t kAttrDirectory = 0x10;

// Identity of a file on its volume, for telling whether two paths meet.
struct FileId {
  uint64_t volume = 0;
  uint64_t index = 0;
  bool valid = false;
  bool operator==(const FileId& o) const {
    return valid && o.valid && volume == o.volume && index == o.index;
  }
};

// Result of an I/O call: bytes moved, and the error that stopped it (0 when
// it stopped at the end of the data or did all it was asked).
struct IoResult {
  uint64_t bytes = 0;
  int error = 0;
};

// What an open file is, asked of its handle.
struct FileStatus {
  uint64_t size = 0;
  bool regular = false;  // a regular file: not a directory, FIFO, device or socket
  FileId id;
};

// An open file, closed when the object goes. A writer calls Close() to learn
// whether the file system took the data; the destructor's close is silent.
class File {
 public:
  File() = default;
  File(File&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }
  File& operator=(File&& other) noexcept {
    if (this != &other) {
      Close();
      handle_ = other.handle_;
      other.handle_ = -1;
    }
    return *this;
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() { Close(); }

  bool is_open() const;
  // Closes the file: 0 or the error that the close reported.
  int Close();
  // Reads until n bytes or the end of the file.
  IoResult ReadFull(void* buffer, size_t n);
  // One read of up to n bytes; fewer mean the end of a regular file.
  IoResult ReadSome(void* buffer, size_t n);
  // Reads up to n bytes at a position without moving the file position.
  IoResult ReadAt(void* buffer, size_t n, uint64_t offset);
  // Writes all n bytes unless an error stops it.
  IoResult WriteAll(const void* buffer, size_t n);
  // Writes at a position without moving the file position.
  IoResult WriteAllAt(const void* buffer, size_t n, uint64_t offset);
  int Seek(uint64_t offset);  // 0 or an error number
  // Truncates or extends the file to size bytes.
  int Resize(uint64_t size);
  // What the open file is: 0 or an error.
  int Status(FileStatus* status) const;

  intptr_t native() const { return handle_; }
  explicit File(intptr_t handle) : handle_(handle) {}

 private:
  intptr_t handle_ = -1;
};

// Opens an existing archive for reading. Never blocks: a FIFO, device or
// other file that is not a regular one is refused with kErrorNotRegular.
File OpenRead(const std::string& path, int* error);

// Errors of this layer's own, told apart from the system's by ErrorText.
extern const int kErrorExists;        // a new file's name is taken
extern const int kErrorNotRegular;    // not a regular file
extern const int kErrorDanglingLink;  // a symbolic link that leads to nothing
extern const int kErrorIsDirectory;   // a directory where a file should go
// A symbolic link that leads to a file of another owner than the link's, met
// by a user who does not own the link: not followed.
extern const int kErrorUntrustedLink;
// The platform's error number for data that ended before the expected count.
extern const int kErrorUnexpectedEnd;

// What a name in a directory is, without following a symbolic link.
enum class PathKind { kMissing, kFile, kDirectory, kLink, kOther };

// Copies between open files. Where the system cannot copy by itself, the
// bytes pass through a buffer of the copier's, made on first use and kept:
// an extraction or a creation owns one copier for all its members, and the
// buffer goes with it.
class Copier {
 public:
  // Copies up to count bytes: from `in` starting at in_offset, appended at
  // the output's position. Stops early at the end of the input or on an
  // error. Memory use is bounded whatever count is.
  IoResult CopyAt(File& in, uint64_t in_offset, File& out, uint64_t count) {
    int64_t offset = static_cast<int64_t>(in_offset);
    return Copy(in, &offset, out, count);
  }
  // Copies up to count bytes from the input's position to the output's.
  IoResult CopyStream(File& in, File& out, uint64_t count) { return Copy(in, nullptr, out, count); }

 private:
  static constexpr size_t kBufferSize = 256 * 1024;
  // From *in_offset, advanced by the bytes copied, or from the input's
  // position when in_offset is null.
  IoResult Copy(File& in, int64_t* in_offset, File& out, uint64_t count);
  char* Buffer() {
    if (!buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(kBufferSize);
    return buffer_.get();
  }
  std::unique_ptr<char[]> buffer_;
};

std::string CurrentDirectory();
FileId Identify(const std::string& path);
// Whether something that is not a directory exists at path (a link is
// followed).
bool FileExists(const std::string& path);
// Whether an error means that the process or the system has no file handle
// left (a handle closed elsewhere lets the call succeed).
bool IsOutOfHandles(int error);
// The full path of the running program's executable file; empty where the
// system does not tell it (POSIX systems other than Linux).
std::string ProgramPath();

#if defined(__linux__)
// The POSIX layer tries Linux's own calls first (copy_file_range and
// sendfile, O_TMPFILE with /proc/self/fd, openat2, O_PATH) and falls back to
// portable POSIX code where one is missing or refused, as on other POSIX
// systems. Switched off, the portable code runs at once: the tests run it
// so on Linux. On by default.
void UseLinuxCalls(bool use);
#endif

struct DirEntry {
  std::string name;
  uint64_t size = 0;        // for a symbolic link to a file: the size of the file
  bool size_known = true;   // false: not asked of the file system (Enumerate's sizes)
  uint32_t attributes = 0;  // kAttrDirectory for a directory
  bool enter = false;       // a real directory the walk may descend into
  bool regular = true;      // not a FIFO, device or socket (for non-directories)
  bool link = false;        // a symbolic link (to a file: its copy reads the target)
  FileId id;
};

// A directory reached without passing through a symbolic link below the
// point where it was opened. On POSIX it is an open descriptor and every name
// is resolved relative to it, so that what was checked is what is used: a
// racing process that swaps a directory for a link meanwhile cannot send a
// later call elsewhere. On Windows it holds the directory's path, checked
// component by component when it was reached (see docs/reliability.md).
class Directory {
 public:
  Directory() = default;
  Directory(Directory&& other) noexcept;
  Directory& operator=(Directory&& other) noexcept;
  Directory(const Directory&) = delete;
  Directory& operator=(const Directory&) = delete;
  ~Directory();

  // Opens a directory that the caller names: links on its path are
  // followed, since the path is the caller's own.
  static Directory Open(const std::string& path, int* error);

  bool is_open() const;
  // A directory below this one: one name, or several joined by the native
  // separator. Fails when any of them is a symbolic link or no directory.
  Directory OpenChild(std::string_view relative, int* error) const;
  // Makes the directory `name` here (0777 less the umask); 0 or an error.
  int MakeChild(std::string_view name) const;
  // What `name` here is: without following a link, or what a link there
  // leads to when follow_link.
  PathKind Probe(std::string_view name, bool follow_link = false) const;
  // Creates the file `name`, which must not exist (kErrorExists when
  // anything is there, a link included); 0666 less the umask.
  File CreateNew(std::string_view name, int* error) const;
  // Removes `name` here if it is still the file `file`, made by CreateNew
  // and still open: another file put in its place meanwhile stays. 0 or an
  // error.
  int RemoveCreated(std::string_view name, const File& file) const;
  // Opens `name` for reading without blocking on special files; a symbolic
  // link there is followed only when follow_link, and only when the user
  // owns the link or the link's owner owns the file it leads to (else
  // kErrorUntrustedLink), the rule the kernel applies to links in shared
  // directories.
  File OpenForReading(std::string_view name, bool follow_link, int* error) const;
  // Lists the names here with what each is (not following links), as the
  // directory gives them and without a call per name, until visit returns
  // false.
  void ListNames(const std::function<bool(std::string_view name, PathKind kind)>& visit) const;
  // Lists every entry (hidden ones and "." and ".." included, as the
  // platform gives them) until visit returns false. `mask` is the
  // platform's all-files mask. Without sizes, a file whose type the listing
  // tells is not asked for its size (size_known false). 0, or the error
  // that kept the directory from being read (in full).
  int Enumerate(const std::string& mask, const std::function<bool(const DirEntry&)>& visit,
                bool sizes = true) const;

 private:
  friend class ReplacementFile;
#ifdef _WIN32
  struct Hold;
  std::string path_;
  std::shared_ptr<const Hold> hold_;  // this directory and those above it, held open
#else
  int fd_ = -1;
#endif
};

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
  explicit TreeReader(const Directory* root = nullptr, bool sizes = true)
      : root_(root), sizes_(sizes) {}
  // 0, or the error that kept the directory from being read.
  int operator()(const std::string& prefix, const std::string& mask,
                 const std::function<bool(const DirEntry&)>& visit);

 private:
  struct Level {
    size_t prefix_size;  // its prefix is current_'s first prefix_size characters
    std::string name;    // its name in its parent
    Directory dir;       // closed when let go
  };
  // Opens level i from the nearest ancestor that is open; 0 or an error.
  int Reopen(size_t i);
  // Opens the child `name` of `parent`, closing other levels' handles while
  // the system has none left.
  Directory OpenChild(const Directory& parent, const std::string& name, size_t keep, int* error);
  // Lets go of the outermost open handle other than level keep's; false
  // when there is none.
  bool LetGo(size_t keep);
  const Directory* At(size_t i) const;

  const Directory* root_;
  bool sizes_;
  std::string current_;       // the prefix of the innermost level
  std::vector<Level> levels_;  // outermost first
};

// A new file that takes the place of a name only when committed. It is
// written in the same directory and leaves nothing behind when it is dropped
// uncommitted (on Linux, as an unnamed file, also when the process dies). It
// gets the permissions of a new file, never those of what it replaces.
class ReplacementFile {
 public:
  ReplacementFile() = default;
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;
  ~ReplacementFile() {
    if (!committed_) Discard();
  }

  // For a member: a file to take the place of `name` in dir. 0 or an error.
  int Create(const Directory& dir, std::string_view name);
  // For an archive named by the caller: a symbolic link there is followed
  // and its target replaced, the link kept. Anything there that is not a
  // regular file is refused (kErrorNotRegular) and left alone. An archive
  // that is replaced passes on no more permissions than it had.
  int CreateArchive(const std::string& path);
  File& file() { return file_; }
  // Puts the file in place. Durable: flushed to the disk before the move and
  // the move itself flushed after, so that a power loss leaves the old file
  // or the new one whole.
  int Commit(bool durable);

 private:
  void Discard();
  int TryCreateArchive(const std::string& path);
  File file_;
  Directory own_dir_;      // the archive's directory, opened here
  std::string name_;       // the name it replaces
  std::string temp_name_;  // empty while the file has no name
  bool committed_ = false;
#ifdef _WIN32
  std::string dir_path_;      // the directory's path, ending in a separator
  int keep_attributes_ = -1;  // of a file that is replaced
#else
  int dir_fd_ = -1;    // the directory that holds name_
  int keep_mode_ = -1;  // permission bits of an archive that is replaced
#endif
};

// Compares two file names as this system does: on Windows ignoring case by
// the user's locale, elsewhere byte for byte. 0 when equal.
int CompareNames(const char* a, const char* b);

// The text of an error number: the system's or one of this layer's.
std::string ErrorText(int error);

}  // namespace kvt::platform

#endif  // KVT_ENGINE_PLATFORM_FILE_SYSTEM_H_
