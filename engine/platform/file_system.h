// The engine's one door to the file system: an interface (FileSystem, with
// the open files, directories and replacement files it hands out), written
// once for the engine's logic and implemented for each platform
// (file_system_posix.cc, file_system_win32.cc) and, for the tests, in
// memory. Nothing is thrown; errors are returned as Error values.
#ifndef KVT_ENGINE_PLATFORM_FILE_SYSTEM_H_
#define KVT_ENGINE_PLATFORM_FILE_SYSTEM_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "error.h"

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

// Result of an I/O call: bytes moved, and the error that stopped it (none
// when it stopped at the end of the data or did all it was asked).
struct IoResult {
  uint64_t bytes = 0;
  Error error;
  // A copy's error came from reading its input, not from writing its output.
  bool reading = false;
};

// What an open file is, asked of its handle.
struct FileStatus {
  uint64_t size = 0;
  bool regular = false;  // a regular file: not a directory, FIFO, device or socket
  FileId id;
};

// What a name in a directory is, without following a symbolic link.
enum class PathKind { kMissing, kFile, kDirectory, kLink, kOther };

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

// ------------------------------------------------ what a file system implements

// An open file of one file system. Its destructor closes it silently.
class FileHandle {
 public:
  virtual ~FileHandle() = default;
  // Closes the file: no error, or the one the close reported. Called once.
  virtual Error Close() = 0;
  // One read of up to n bytes; fewer mean the end of a regular file.
  virtual IoResult ReadSome(void* buffer, size_t n) = 0;
  // Reads up to n bytes at a position without moving the file position;
  // fewer only at the end of the file or on an error.
  virtual IoResult ReadAt(void* buffer, size_t n, uint64_t offset) = 0;
  // Writes all n bytes unless an error stops it.
  virtual IoResult WriteAll(const void* buffer, size_t n) = 0;
  // Writes at a position without moving the file position.
  virtual IoResult WriteAllAt(const void* buffer, size_t n, uint64_t offset) = 0;
  virtual Error Seek(uint64_t offset) = 0;
  // Truncates or extends the file to size bytes.
  virtual Error Resize(uint64_t size) = 0;
  virtual Error Status(FileStatus* status) const = 0;
};

// An open file, closed when the object goes. A writer calls Close() to learn
// whether the file system took the data; the destructor's close is silent.
class File {
 public:
  File() = default;
  explicit File(std::unique_ptr<FileHandle> handle) : handle_(std::move(handle)) {}

  bool is_open() const { return handle_ != nullptr; }
  Error Close() {
    if (!handle_) return Error();
    Error error = handle_->Close();
    handle_.reset();
    return error;
  }
  // Reads until n bytes or the end of the file.
  IoResult ReadFull(void* buffer, size_t n);
  IoResult ReadSome(void* buffer, size_t n) { return handle_->ReadSome(buffer, n); }
  IoResult ReadAt(void* buffer, size_t n, uint64_t offset) { return handle_->ReadAt(buffer, n, offset); }
  IoResult WriteAll(const void* buffer, size_t n) { return handle_->WriteAll(buffer, n); }
  IoResult WriteAllAt(const void* buffer, size_t n, uint64_t offset) {
    return handle_->WriteAllAt(buffer, n, offset);
  }
  Error Seek(uint64_t offset) { return handle_->Seek(offset); }
  Error Resize(uint64_t size) { return handle_->Resize(size); }
  Error Status(FileStatus* status) const { return handle_->Status(status); }

  // For the file system that opened it.
  FileHandle* handle() const { return handle_.get(); }

 private:
  std::unique_ptr<FileHandle> handle_;
};

// A file that takes the place of a name only when committed. It is written
// beside that name and leaves nothing behind when it goes uncommitted (its
// destructor discards it). It gets the permissions of a new file, never
// those of what it replaces.
class Replacement {
 public:
  virtual ~Replacement() = default;
  virtual File& file() = 0;
  // Puts the file in place. Durable: flushed to the disk before the move and
  // the move itself flushed after, so that a power loss leaves the old file
  // or the new one whole. The file is closed first, and the old one gives
  // way only when the close reported no error.
  virtual Error Commit(bool durable) = 0;
};

class Directory;

// An open directory of one file system: see Directory.
class DirectoryHandle {
 public:
  virtual ~DirectoryHandle() = default;
  virtual std::unique_ptr<DirectoryHandle> OpenChild(std::string_view relative, Error* error) const = 0;
  virtual Error MakeChild(std::string_view name) const = 0;
  virtual PathKind Probe(std::string_view name, bool follow_link) const = 0;
  virtual File CreateNew(std::string_view name, Error* error) const = 0;
  virtual Error RemoveCreated(std::string_view name, const File& file) const = 0;
  virtual File OpenForReading(std::string_view name, bool follow_link, Error* error) const = 0;
  virtual std::unique_ptr<Replacement> Replace(std::string_view name, Error* error) const = 0;
  virtual void ListNames(const std::function<bool(std::string_view name, PathKind kind)>& visit) const = 0;
  virtual Error Enumerate(const std::string& mask, const std::function<bool(const DirEntry&)>& visit,
                          bool sizes) const = 0;
};

// A directory reached without passing through a symbolic link below the
// point where it was opened. Every name is resolved relative to it, so that
// what was checked is what is used: a racing process that swaps a directory
// for a link meanwhile cannot send a later call elsewhere (see
// docs/reliability.md for how each system holds to it).
class Directory {
 public:
  Directory() = default;
  explicit Directory(std::unique_ptr<DirectoryHandle> handle) : handle_(std::move(handle)) {}

  bool is_open() const { return handle_ != nullptr; }
  // A directory below this one: one name, or several joined by the native
  // separator. Fails when any of them is a symbolic link or no directory,
  // and for ".." anywhere.
  Directory OpenChild(std::string_view relative, Error* error) const {
    return Directory(handle_->OpenChild(relative, error));
  }
  // Makes the directory `name` here (0777 less the umask).
  Error MakeChild(std::string_view name) const { return handle_->MakeChild(name); }
  // What `name` here is: without following a link, or what a link there
  // leads to when follow_link.
  PathKind Probe(std::string_view name, bool follow_link = false) const {
    return handle_->Probe(name, follow_link);
  }
  // Creates the file `name`, which must not exist (kErrorExists when
  // anything is there, a link included); 0666 less the umask.
  File CreateNew(std::string_view name, Error* error) const { return handle_->CreateNew(name, error); }
  // Removes `name` here if it is still the file `file`, made by CreateNew
  // and still open: another file put in its place meanwhile stays.
  Error RemoveCreated(std::string_view name, const File& file) const {
    return handle_->RemoveCreated(name, file);
  }
  // Opens `name` for reading without blocking on special files; a symbolic
  // link there is followed only when follow_link, and only when the user
  // owns the link or the link's owner owns the file it leads to (else
  // kErrorUntrustedLink), the rule the kernel applies to links in shared
  // directories.
  File OpenForReading(std::string_view name, bool follow_link, Error* error) const {
    return handle_->OpenForReading(name, follow_link, error);
  }
  // A file to take the place of `name` here when committed; null with the
  // error when none can be made.
  std::unique_ptr<Replacement> Replace(std::string_view name, Error* error) const {
    return handle_->Replace(name, error);
  }
  // Lists the names here with what each is (not following links), as the
  // directory gives them and without a call per name, until visit returns
  // false.
  void ListNames(const std::function<bool(std::string_view name, PathKind kind)>& visit) const {
    handle_->ListNames(visit);
  }
  // Lists every entry (hidden ones and "." and ".." included, as the
  // platform gives them) until visit returns false. `mask` is the
  // platform's all-files mask. Without sizes, a file whose type the listing
  // tells is not asked for its size (size_known false). No error, or the
  // one that kept the directory from being read (in full).
  Error Enumerate(const std::string& mask, const std::function<bool(const DirEntry&)>& visit,
                  bool sizes = true) const {
    return handle_->Enumerate(mask, visit, sizes);
  }

  const DirectoryHandle* handle() const { return handle_.get(); }

 private:
  std::unique_ptr<DirectoryHandle> handle_;
};

// A buffer for copies that pass through memory, made on first use and kept:
// an extraction or a creation owns one for all its members.
class CopyBuffer {
 public:
  static constexpr size_t kSize = 256 * 1024;
  char* get() {
    if (!buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(kSize);
    return buffer_.get();
  }

 private:
  std::unique_ptr<char[]> buffer_;
};

// A file system: the real one of this platform (System()) or another.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Opens an existing archive for reading. Never blocks: a FIFO, device or
  // other file that is not a regular one is refused with kErrorNotRegular.
  virtual File OpenRead(const std::string& path, Error* error) = 0;
  // Opens a directory that the caller names: links on its path are
  // followed, since the path is the caller's own. "" is the current one.
  virtual Directory OpenDirectory(const std::string& path, Error* error) = 0;
  // A file to take the place of an archive named by the caller: a symbolic
  // link there is followed and its target replaced, the link kept. Anything
  // there that is not a regular file is refused (kErrorNotRegular) and left
  // alone. An archive that is replaced passes on no more permissions than
  // it had. Null with the error when none can be made.
  virtual std::unique_ptr<Replacement> ReplaceArchive(const std::string& path, Error* error) = 0;
  // Copies up to count bytes from `in` (from *in_offset, advanced by the
  // bytes copied, or from its position when in_offset is null) to the
  // output's position; stops early at the end of the input or on an error,
  // telling whether it was the input's. Bytes the system cannot copy by
  // itself pass through `buffer`.
  virtual IoResult Copy(File& in, int64_t* in_offset, File& out, uint64_t count, CopyBuffer& buffer) = 0;
  virtual std::string CurrentDirectory() = 0;
  virtual FileId Identify(const std::string& path) = 0;
  // Whether something that is not a directory exists at path (a link is
  // followed).
  virtual bool FileExists(const std::string& path) = 0;
  // Whether an error means that the process or the system has no file
  // handle left.
  virtual bool IsOutOfHandles(Error error) const = 0;

  // This platform's file system.
  static FileSystem& System();
};

// Copies through `buffer` by reads and writes: what a file system does where
// it has no faster way (FileSystem::Copy's contract).
IoResult CopyThroughBuffer(File& in, int64_t* in_offset, File& out, uint64_t count, CopyBuffer& buffer);

// Copies between open files of one file system, with a buffer of its own.
class Copier {
 public:
  explicit Copier(FileSystem& fs) : fs_(fs) {}
  // Copies up to count bytes: from `in` starting at in_offset, appended at
  // the output's position. Memory use is bounded whatever count is.
  IoResult CopyAt(File& in, uint64_t in_offset, File& out, uint64_t count) {
    int64_t offset = static_cast<int64_t>(in_offset);
    return fs_.Copy(in, &offset, out, count, buffer_);
  }
  // Copies up to count bytes from the input's position to the output's.
  IoResult CopyStream(File& in, File& out, uint64_t count) {
    return fs_.Copy(in, nullptr, out, count, buffer_);
  }

 private:
  FileSystem& fs_;
  CopyBuffer buffer_;
};

}  // namespace kvt::platform

#endif  // KVT_ENGINE_PLATFORM_FILE_SYSTEM_H_
