// The engine's one door to the file system. Each platform supplies its own
// implementation (file_system_posix.cc, file_system_win32.cc); the engine's
// logic above it is written once. Errors are returned as the platform's error
// numbers (errno or GetLastError), never thrown.
#ifndef KVT_ENGINE_PLATFORM_FILE_SYSTEM_H_
#define KVT_ENGINE_PLATFORM_FILE_SYSTEM_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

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

// An open file, closed when the object goes.
class File {
 public:
  File() = default;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  bool is_open() const;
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
  // Size of the open file and whether it is a regular file.
  int Stat(uint64_t* size, bool* regular) const;

  intptr_t native() const { return handle_; }
  explicit File(intptr_t handle) : handle_(handle) {}

 private:
  intptr_t handle_ = -1;
};

// Opens an existing file for reading, shared with other readers and writers.
File OpenRead(const std::string& path, int* error);
// Opens a file to archive: for reading, never blocking on special files.
File OpenSource(const std::string& path, int* error);
// Creates or empties a member's output file. A symbolic link at the path is
// not written through: the open fails.
File CreateOutput(const std::string& path, int* error);
// Creates a file that must not exist yet; *error is kErrorExists when
// something (a file, a directory, a link) is already there.
File CreateNew(const std::string& path, int* error);
extern const int kErrorExists;

// What a path names, without following a symbolic link at its end.
enum class PathKind { kMissing, kFile, kDirectory, kLink, kOther };
PathKind Probe(const std::string& path);

// Copies up to count bytes: from `in` starting at in_offset, appended at the
// output's position. Stops early at the end of the input or on an error.
// Memory use is bounded whatever count is.
IoResult CopyAt(File& in, uint64_t in_offset, File& out, uint64_t count);
// Copies up to count bytes from the input's position to the output's.
IoResult CopyStream(File& in, File& out, uint64_t count);

bool DirectoryExists(const std::string& path);
int MakeDirectory(const std::string& path);  // one level; 0 or an error number
std::string CurrentDirectory();
FileId Identify(const std::string& path);

struct DirEntry {
  std::string name;
  uint64_t size = 0;        // for a symbolic link to a file: the size of the file
  uint32_t attributes = 0;  // kAttrDirectory for a directory
  bool enter = false;       // a real directory the walk may descend into
  bool regular = true;      // not a FIFO, device or socket (for non-directories)
  FileId id;
};

// Lists every entry of a directory (hidden ones and "." and ".." included,
// as the platform gives them) until visit returns false. A directory that
// cannot be read yields nothing.
void EnumerateDirectory(const std::string& directory, const std::string& mask,
                        const std::function<bool(const DirEntry&)>& visit);

// A new file that replaces `path` only when committed. It is written in the
// same directory and leaves nothing behind if it is dropped uncommitted or
// the process dies.
class ReplacementFile {
 public:
  ReplacementFile() = default;
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;
  ~ReplacementFile();

  // 0 or an error number.
  int Create(const std::string& path);
  File& file() { return file_; }
  // Puts the file in place of `path`, keeping an existing file's permissions.
  int Commit();

 private:
  void Discard();
  File file_;
  std::string target_;
  std::string temp_path_;  // empty while the file has no name
  bool committed_ = false;
  int keep_mode_ = -1;
};

// The text of a platform error number.
std::string ErrorText(int error);

// The platform's error number for data that ended before the expected count.
extern const int kErrorUnexpectedEnd;

}  // namespace kvt::platform

#endif  // KVT_ENGINE_PLATFORM_FILE_SYSTEM_H_
