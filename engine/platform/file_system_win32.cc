// Win32 implementation of the file-system layer (FileSystem::System() on
// Windows) and of what system.h asks of the system. Names go to the ANSI
// ("A") functions exactly as the caller gave them; errors are GetLastError
// values.
#include "windows_api.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <utility>

#include "error.h"
#include "file_system.h"
#include "relative_path.h"
#include "system.h"

namespace kvt::platform {

const Error kErrorUnexpectedEnd(ERROR_HANDLE_EOF);
const Error kErrorExists(ERROR_FILE_EXISTS);
const Error kErrorIsDirectory(ERROR_ACCESS_DENIED);
// This layer's own errors carry the bit that Windows leaves to applications.
const Error kErrorNotRegular(0x20000001);
const Error kErrorDanglingLink(0x20000002);
// Links are Windows' own business here: ownership is not asked of them.
const Error kErrorUntrustedLink(0x20000003);

namespace {

constexpr DWORD kChunk = DWORD{1} << 30;  // per ReadFile or WriteFile
// Every open lets others read, write, rename and delete the file meanwhile.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// An open file: its handle, closed with it.
class Win32File final : public FileHandle {
 public:
  explicit Win32File(HANDLE handle) : handle_(handle) {}
  ~Win32File() override { Close(); }
  Win32File(const Win32File&) = delete;
  Win32File& operator=(const Win32File&) = delete;

  HANDLE handle() const { return handle_; }

  Error Close() override;
  IoResult ReadSome(void* buffer, size_t n) override;
  IoResult ReadAt(void* buffer, size_t n, uint64_t offset) override;
  IoResult WriteAll(const void* buffer, size_t n) override;
  IoResult WriteAllAt(const void* buffer, size_t n, uint64_t offset) override;
  Error Seek(uint64_t offset) override;
  Error Resize(uint64_t size) override;
  Error Status(FileStatus* status) const override;

 private:
  HANDLE handle_;
};

// Windows' own file system.
class Win32FileSystem final : public FileSystem {
 public:
  File OpenRead(const std::string& path, Error* error) override;
  Directory OpenDirectory(const std::string& path, Error* error) override;
  std::unique_ptr<Replacement> ReplaceArchive(const std::string& path, Error* error) override;
  IoResult Copy(File& in, int64_t* in_offset, File& out, uint64_t count, CopyBuffer& buffer) override;
  std::string CurrentDirectory() override;
  FileId Identify(const std::string& path) override;
  bool FileExists(const std::string& path) override;
  bool IsOutOfHandles(Error error) const override;
};

// The handle of a file of this file system; INVALID_HANDLE_VALUE once closed.
HANDLE Handle(const File& f) {
  return f.is_open() ? static_cast<const Win32File*>(f.handle())->handle() : INVALID_HANDLE_VALUE;
}

File OpenHandle(const std::string& path, DWORD access, DWORD disposition, DWORD flags, Error* error) {
  HANDLE h = ::CreateFileA(path.c_str(), access, kShareAll, nullptr, disposition, flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    *error = Error(static_cast<int>(::GetLastError()));
    return File();
  }
  *error = Error();
  return File(std::make_unique<Win32File>(h));
}

IoResult ReadHandle(HANDLE h, void* buffer, size_t n) {
  char* p = static_cast<char*>(buffer);
  IoResult r;
  while (r.bytes < n) {
    DWORD want = static_cast<DWORD>(std::min<uint64_t>(n - r.bytes, kChunk));
    DWORD got = 0;
    if (!::ReadFile(h, p + r.bytes, want, &got, nullptr)) {
      DWORD e = ::GetLastError();
      if (e != ERROR_HANDLE_EOF && e != ERROR_BROKEN_PIPE) r.error = Error(static_cast<int>(e));
      break;
    }
    if (got == 0) break;  // the end of the file
    r.bytes += got;
  }
  return r;
}

// A write that moves nothing is a full disk.
IoResult WriteHandle(HANDLE h, const void* buffer, size_t n) {
  const char* p = static_cast<const char*>(buffer);
  IoResult r;
  while (r.bytes < n) {
    DWORD want = static_cast<DWORD>(std::min<uint64_t>(n - r.bytes, kChunk));
    DWORD put = 0;
    if (!::WriteFile(h, p + r.bytes, want, &put, nullptr)) {
      r.error = Error(static_cast<int>(::GetLastError()));
      break;
    }
    if (put == 0) {
      r.error = Error(ERROR_DISK_FULL);
      break;
    }
    r.bytes += put;
  }
  return r;
}

Error SetPosition(HANDLE h, uint64_t offset) {
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(offset);
  return ::SetFilePointerEx(h, at, nullptr, FILE_BEGIN) ? Error() : Error(static_cast<int>(::GetLastError()));
}

// Runs io with the file position at offset, then puts the position back:
// the calls "at a position" leave the file position where it was.
template <typename Io>
IoResult AtPosition(HANDLE h, uint64_t offset, Io io) {
  LARGE_INTEGER zero{}, saved{};
  if (!::SetFilePointerEx(h, zero, &saved, FILE_CURRENT))
    return {0, Error(static_cast<int>(::GetLastError()))};
  if (Error error = SetPosition(h, offset)) return {0, error};
  IoResult r = io();
  if (Error error = SetPosition(h, static_cast<uint64_t>(saved.QuadPart)); error && !r.error)
    r.error = error;
  return r;
}

bool GetInfo(HANDLE h, BY_HANDLE_FILE_INFORMATION* info) {
  return ::GetFileInformationByHandle(h, info) != 0;
}

uint64_t Join(DWORD high, DWORD low) { return (uint64_t{high} << 32) | low; }

// A path below a directory's: the separator added unless the directory's
// path already ends in one (or in a drive's colon).
std::string Below(const std::string& dir, std::string_view name) {
  std::string path = dir;
  if (!path.empty() && path.back() != '\\' && path.back() != '/' && path.back() != ':') path += '\\';
  path += name;
  return path;
}

// Gives a temporary beside `base` a fresh name. The name holds the whole of
// base: a name too long for a temporary beside it is too long for the ANSI
// calls that would read the file afterwards, and is refused here.
// make(name) makes it and tells no error or one; a name that is taken is
// tried again with another. No error with the name in *made, or the error
// that stopped it.
template <typename Make>
Error MakeTemporary(std::string_view base, std::string* made, Make make) {
  thread_local std::minstd_rand mix(std::random_device{}() ^ ::GetCurrentProcessId() ^ ::GetTickCount());
  Error error(ERROR_FILE_EXISTS);
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%08x.tmp", static_cast<unsigned>(mix()));
    std::string name = "~" + std::string(base) + suffix;
    error = make(name);
    if (!error) *made = std::move(name);
    if (error.code() != ERROR_FILE_EXISTS && error.code() != ERROR_ALREADY_EXISTS) break;
  }
  return error;
}

// --------------------------------------------------------------------- File

Error Win32File::Close() {
  if (handle_ == INVALID_HANDLE_VALUE) return Error();
  const bool closed = ::CloseHandle(handle_) != 0;
  handle_ = INVALID_HANDLE_VALUE;
  return closed ? Error() : Error(static_cast<int>(::GetLastError()));
}

IoResult Win32File::ReadSome(void* buffer, size_t n) {
  DWORD got = 0;
  if (::ReadFile(handle_, buffer, static_cast<DWORD>(std::min<size_t>(n, kChunk)), &got, nullptr))
    return {got, Error()};
  DWORD e = ::GetLastError();
  return {0, e == ERROR_HANDLE_EOF || e == ERROR_BROKEN_PIPE ? Error() : Error(static_cast<int>(e))};
}

IoResult Win32File::ReadAt(void* buffer, size_t n, uint64_t offset) {
  return AtPosition(handle_, offset, [&] { return ReadHandle(handle_, buffer, n); });
}

IoResult Win32File::WriteAll(const void* buffer, size_t n) { return WriteHandle(handle_, buffer, n); }

IoResult Win32File::WriteAllAt(const void* buffer, size_t n, uint64_t offset) {
  return AtPosition(handle_, offset, [&] { return WriteHandle(handle_, buffer, n); });
}

Error Win32File::Seek(uint64_t offset) { return SetPosition(handle_, offset); }

Error Win32File::Resize(uint64_t size) {
  IoResult r = AtPosition(handle_, size, [&] {
    return IoResult{0, ::SetEndOfFile(handle_) ? Error() : Error(static_cast<int>(::GetLastError()))};
  });
  return r.error;
}

Error Win32File::Status(FileStatus* status) const {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetInfo(handle_, &info)) return Error(static_cast<int>(::GetLastError()));
  status->size = Join(info.nFileSizeHigh, info.nFileSizeLow);
  status->regular = !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) &&
                    ::GetFileType(handle_) == FILE_TYPE_DISK;
  status->id = FileId{info.dwVolumeSerialNumber, Join(info.nFileIndexHigh, info.nFileIndexLow), true};
  return Error();
}

// --------------------------------------------------------------- FileSystem

File Win32FileSystem::OpenRead(const std::string& path, Error* error) {
  File f = OpenHandle(path, GENERIC_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, error);
  // Pipes and devices are no archives: reading one could wait forever.
  if (f.is_open() && ::GetFileType(Handle(f)) != FILE_TYPE_DISK) {
    *error = kErrorNotRegular;
    return File();
  }
  return f;
}

IoResult Win32FileSystem::Copy(File& in, int64_t* in_offset, File& out, uint64_t count,
                               CopyBuffer& buffer) {
  // Windows copies no part of one open file to another by itself: the bytes
  // go through the buffer.
  return CopyThroughBuffer(in, in_offset, out, count, buffer);
}

std::string Win32FileSystem::CurrentDirectory() {
  DWORD size = ::GetCurrentDirectoryA(0, nullptr);
  for (int attempt = 0; size > 0 && attempt < 8; ++attempt) {
    std::string buffer(size, '\0');
    DWORD got = ::GetCurrentDirectoryA(size, buffer.data());
    if (got == 0) break;
    if (got < size) {
      buffer.resize(got);
      return buffer;
    }
    size = got + 1;  // it grew meanwhile
  }
  return ".";
}

FileId Win32FileSystem::Identify(const std::string& path) {
  FileId id;
  Error error;
  // Directories open only with backup semantics; no data access is asked.
  File f = OpenHandle(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, &error);
  BY_HANDLE_FILE_INFORMATION info;
  if (f.is_open() && GetInfo(Handle(f), &info)) {
    id.volume = info.dwVolumeSerialNumber;
    id.index = Join(info.nFileIndexHigh, info.nFileIndexLow);
    id.valid = true;
  }
  return id;
}

bool Win32FileSystem::IsOutOfHandles(Error error) const {
  return error.code() == ERROR_TOO_MANY_OPEN_FILES;
}

bool Win32FileSystem::FileExists(const std::string& path) {
  DWORD attributes = ::GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

FileSystem& FileSystem::System() {
  static Win32FileSystem system;
  return system;
}

std::string ProgramPath() {
  std::string buffer(MAX_PATH, '\0');
  for (int attempt = 0; attempt < 6; ++attempt) {
    DWORD n = ::GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) {
      buffer.resize(n);
      return buffer;
    }
    buffer.resize(buffer.size() * 2);  // cut: ask again with more room
  }
  return {};
}

namespace {

// ---------------------------------------------------------------- Directory

// Windows names files by path only. A directory reached here is held open,
// without delete sharing, for as long as it or any directory below it is
// in use: it can then be neither renamed nor removed, so no junction or link
// can take its place, and a path through the held directories leads where
// they were checked to lead.
struct Hold {
  HANDLE handle = INVALID_HANDLE_VALUE;
  std::shared_ptr<const Hold> parent;
  ~Hold() {
    if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
  }
};

// Opens a directory to hold it; `follow` lets a link or junction at the
// path itself lead on (only for a directory the caller names). The hold
// keeps `parent`'s; null with the error when the directory cannot be held.
std::shared_ptr<const Hold> HoldDirectory(const std::string& path, bool follow,
                                          std::shared_ptr<const Hold> parent, Error* error) {
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  HANDLE h = ::CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    *error = Error(static_cast<int>(::GetLastError()));
    return nullptr;
  }
  BY_HANDLE_FILE_INFORMATION info;
  *error = Error();
  if (!GetInfo(h, &info)) {
    *error = Error(static_cast<int>(::GetLastError()));
  } else if (!follow && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    *error = Error(ERROR_CANT_ACCESS_FILE);  // a link on the way
  } else if (!follow && (::GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT)) {
    // A link on the way as its name tells, for Wine: it opens a symbolic
    // link of the Unix system below it as the directory it leads to, but
    // names it a reparse point. While the handle is held the name stays
    // with what was opened; a name that cannot be asked (all bits set) is
    // refused too.
    *error = Error(ERROR_CANT_ACCESS_FILE);
  } else if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    *error = Error(ERROR_DIRECTORY);
  }
  if (*error) {
    ::CloseHandle(h);
    return nullptr;
  }
  auto hold = std::make_shared<Hold>();
  hold->handle = h;
  hold->parent = std::move(parent);
  return hold;
}

// A directory: its path, checked name by name when it was reached, and the
// hold on it and on those above it.
class Win32Directory final : public DirectoryHandle {
 public:
  Win32Directory(std::string path, std::shared_ptr<const Hold> hold)
      : path_(std::move(path)), hold_(std::move(hold)) {}

  std::unique_ptr<DirectoryHandle> OpenChild(std::string_view relative, Error* error) const override;
  Error MakeChild(std::string_view name) const override;
  PathKind Probe(std::string_view name, bool follow_link) const override;
  File CreateNew(std::string_view name, Error* error) const override;
  Error RemoveCreated(std::string_view name, const File& file) const override;
  File OpenForReading(std::string_view name, bool follow_link, Error* error) const override;
  std::unique_ptr<Replacement> Replace(std::string_view name, Error* error) const override;
  void ListNames(const std::function<bool(std::string_view name, PathKind kind)>& visit) const override;
  Error Enumerate(const std::string& mask, const std::function<bool(const DirEntry&)>& visit,
                  bool sizes) const override;

 private:
  std::string path_;
  std::shared_ptr<const Hold> hold_;  // this directory and those above it, held open
};

Directory Win32FileSystem::OpenDirectory(const std::string& path, Error* error) {
  const std::string named = path.empty() ? "." : path;
  std::shared_ptr<const Hold> hold = HoldDirectory(named, /*follow=*/true, nullptr, error);
  if (!hold) return Directory();
  return Directory(std::make_unique<Win32Directory>(named, std::move(hold)));
}

std::unique_ptr<DirectoryHandle> Win32Directory::OpenChild(std::string_view relative, Error* error) const {
  std::string path = path_;
  std::shared_ptr<const Hold> hold = hold_;
  *error = Error();
  const auto components = SplitRelative(relative, kWindowsSeparators);
  if (!components) {
    *error = Error(ERROR_BAD_PATHNAME);  // ".." would leave this directory
    return nullptr;
  }
  for (const PathComponent& component : *components) {
    const std::string_view name = component.name;
    // A colon names a stream or a drive: no name of a directory below.
    if (name.find(':') != std::string_view::npos) {
      *error = Error(ERROR_BAD_PATHNAME);
      return nullptr;
    }
    std::string below = Below(path, name);
    hold = HoldDirectory(below, /*follow=*/false, std::move(hold), error);
    if (!hold) return nullptr;
    path = std::move(below);
  }
  return std::make_unique<Win32Directory>(std::move(path), std::move(hold));
}

Error Win32Directory::MakeChild(std::string_view name) const {
  if (::CreateDirectoryA(Below(path_, name).c_str(), nullptr)) return Error();
  // Something of that name is there: told as for a new file.
  const Error error(static_cast<int>(::GetLastError()));
  return error.code() == ERROR_ALREADY_EXISTS ? kErrorExists : error;
}

PathKind Win32Directory::Probe(std::string_view name, bool follow_link) const {
  const std::string path = Below(path_, name);
  // The attributes of the entry itself: a link's, not its target's.
  DWORD attributes = ::GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::kMissing;
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    if (!follow_link) return PathKind::kLink;
    Error error;
    File target = OpenHandle(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, &error);
    BY_HANDLE_FILE_INFORMATION info;
    if (!target.is_open() || !GetInfo(Handle(target), &info)) return PathKind::kMissing;
    attributes = info.dwFileAttributes;
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return PathKind::kDirectory;
  return attributes & FILE_ATTRIBUTE_DEVICE ? PathKind::kOther : PathKind::kFile;
}

File Win32Directory::CreateNew(std::string_view name, Error* error) const {
  // A reparse point at the path is an entry that exists, never followed.
  File f = OpenHandle(Below(path_, name), GENERIC_WRITE, CREATE_NEW,
                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, error);
  if (error->code() == ERROR_ALREADY_EXISTS) *error = kErrorExists;
  return f;
}

Error Win32Directory::RemoveCreated(std::string_view name, const File& file) const {
  BY_HANDLE_FILE_INFORMATION ours, there;
  if (!GetInfo(Handle(file), &ours)) return Error(static_cast<int>(::GetLastError()));
  // The name opened for deletion, not followed, and removed only when it is
  // the same file as ours.
  Error error;
  File at = OpenHandle(Below(path_, name), DELETE | FILE_READ_ATTRIBUTES, OPEN_EXISTING,
                       FILE_FLAG_OPEN_REPARSE_POINT, &error);
  if (!at.is_open()) return error;
  if (!GetInfo(Handle(at), &there)) return Error(static_cast<int>(::GetLastError()));
  if (there.dwVolumeSerialNumber != ours.dwVolumeSerialNumber ||
      there.nFileIndexHigh != ours.nFileIndexHigh || there.nFileIndexLow != ours.nFileIndexLow)
    return kErrorExists;
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  if (!::SetFileInformationByHandle(Handle(at), FileDispositionInfo, &disposition,
                                    sizeof disposition))
    return Error(static_cast<int>(::GetLastError()));
  return Error();
}

File Win32Directory::OpenForReading(std::string_view name, bool follow_link, Error* error) const {
  // Opening a file never blocks here; the walk only finds directory entries.
  const DWORD flags = FILE_FLAG_SEQUENTIAL_SCAN | (follow_link ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  File f = OpenHandle(Below(path_, name), GENERIC_READ, OPEN_EXISTING, flags, error);
  BY_HANDLE_FILE_INFORMATION info;
  if (f.is_open() && !follow_link && GetInfo(Handle(f), &info) &&
      (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    *error = Error(ERROR_CANT_ACCESS_FILE);  // a link put where the walk saw a file
    return File();
  }
  return f;
}

// Lists the entries that fit the pattern until visit returns false; no
// error, or the one that stopped the listing.
Error Find(const std::string& pattern, const std::function<bool(const WIN32_FIND_DATAA&)>& visit) {
  WIN32_FIND_DATAA data;
  HANDLE find = ::FindFirstFileA(pattern.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return Error(static_cast<int>(::GetLastError()));
  struct Closer {
    HANDLE h;
    ~Closer() { ::FindClose(h); }
  } closer{find};
  do {
    if (!visit(data)) return Error();
  } while (::FindNextFileA(find, &data));
  const Error error(static_cast<int>(::GetLastError()));
  return error.code() == ERROR_NO_MORE_FILES ? Error() : error;
}

void Win32Directory::ListNames(
    const std::function<bool(std::string_view name, PathKind kind)>& visit) const {
  Find(Below(path_, "*.*"), [&](const WIN32_FIND_DATAA& data) {
    const DWORD a = data.dwFileAttributes;
    const PathKind kind = (a & FILE_ATTRIBUTE_REPARSE_POINT) ? PathKind::kLink
                          : (a & FILE_ATTRIBUTE_DIRECTORY)   ? PathKind::kDirectory
                                                             : PathKind::kFile;
    return visit(data.cFileName, kind);
  });
}

Error Win32Directory::Enumerate(const std::string& mask,
                                const std::function<bool(const DirEntry&)>& visit,
                                bool /*sizes*/) const {
  // The mask "*.*" selects every entry, hidden and system ones included;
  // the listing gives every size.
  DirEntry entry;
  return Find(Below(path_, mask), [&](const WIN32_FIND_DATAA& data) {
    entry.name = data.cFileName;
    entry.attributes = data.dwFileAttributes;
    entry.size = 0;
    entry.enter = false;
    entry.regular = true;  // a directory lists files and directories only
    entry.link = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    entry.id = FileId{};
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      // A link or junction to a directory is reported but never entered.
      entry.enter = !entry.link;
    } else if (entry.link) {
      // A link to a file lists its own size; a copy reads the target's.
      Error error;
      File target = OpenHandle(Below(path_, entry.name), GENERIC_READ, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, &error);
      BY_HANDLE_FILE_INFORMATION info;
      if (target.is_open() && GetInfo(Handle(target), &info))
        entry.size = Join(info.nFileSizeHigh, info.nFileSizeLow);
    } else {
      entry.size = Join(data.nFileSizeHigh, data.nFileSizeLow);
    }
    return visit(entry);
  });
}

// -------------------------------------------------------------- Replacement

// A temporary beside the name it replaces, moved onto it by Commit.
class Win32Replacement final : public Replacement {
 public:
  // own_dir: the archive's directory, held open while the replacement
  // lives (ReplaceArchive); null for one made in a Directory, which its
  // caller holds.
  explicit Win32Replacement(std::shared_ptr<const Hold> own_dir) : own_dir_(std::move(own_dir)) {}
  ~Win32Replacement() override {
    if (!committed_) Discard();
  }
  Win32Replacement(const Win32Replacement&) = delete;
  Win32Replacement& operator=(const Win32Replacement&) = delete;

  // Makes the temporary for `name` in the directory at dir.
  Error Create(const std::string& dir, std::string_view name);
  File& file() override { return file_; }
  Error Commit(bool durable) override;

 private:
  void Discard();

  File file_;
  std::shared_ptr<const Hold> own_dir_;
  std::string dir_path_;      // the directory's path, ending in a separator
  std::string name_;          // the name it replaces
  std::string temp_name_;     // empty while the file has no name
  int keep_attributes_ = -1;  // of a file that is replaced
  bool committed_ = false;
};

void Win32Replacement::Discard() {
  file_ = File();
  if (!temp_name_.empty()) ::DeleteFileA(Below(dir_path_, temp_name_).c_str());
  temp_name_.clear();
}

// A replacement for `name` in the directory at dir, holding own_dir (see
// Win32Replacement); null with the error when none can be made.
std::unique_ptr<Replacement> NewReplacement(const std::string& dir, std::string_view name,
                                            std::shared_ptr<const Hold> own_dir, Error* error) {
  auto replacement = std::make_unique<Win32Replacement>(std::move(own_dir));
  *error = replacement->Create(dir, name);
  if (*error) return nullptr;  // dropped uncommitted: what was made goes
  return replacement;
}

// Splits a path at its last separator or drive colon.
void SplitPath(const std::string& path, std::string* dir, std::string* name) {
  const size_t cut = path.find_last_of("\\/:");
  *dir = cut == std::string::npos ? "" : path.substr(0, cut + 1);
  *name = cut == std::string::npos ? path : path.substr(cut + 1);
}

std::unique_ptr<Replacement> Win32Directory::Replace(std::string_view name, Error* error) const {
  return NewReplacement(path_, name, nullptr, error);
}

Error Win32Replacement::Create(const std::string& dir, std::string_view name) {
  dir_path_ = Below(dir, "");
  name_ = name;
  const std::string target = Below(dir_path_, name_);
  DWORD existing = ::GetFileAttributesA(target.c_str());
  if (existing != INVALID_FILE_ATTRIBUTES) {
    if (existing & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) return Error(ERROR_ACCESS_DENIED);
    keep_attributes_ = static_cast<int>(existing & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                                    FILE_ATTRIBUTE_ARCHIVE |
                                                    FILE_ATTRIBUTE_NOT_CONTENT_INDEXED));
  }
  // Hidden while it is written; removed by Discard when the creation fails
  // (a process that dies leaves it behind, hidden).
  return MakeTemporary(name_, &temp_name_, [&](const std::string& candidate) {
    Error error;
    file_ = OpenHandle(Below(dir_path_, candidate), GENERIC_READ | GENERIC_WRITE | DELETE, CREATE_NEW,
                       FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY, &error);
    return error;
  });
}

std::unique_ptr<Replacement> Win32FileSystem::ReplaceArchive(const std::string& path, Error* error) {
  DWORD existing = ::GetFileAttributesA(path.c_str());
  if (existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_DEVICE)) {
    *error = kErrorNotRegular;
    return nullptr;
  }
  std::string dir, name;
  SplitPath(path, &dir, &name);
  if (name.empty()) {
    *error = Error(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  std::shared_ptr<const Hold> own_dir =
      HoldDirectory(dir.empty() ? "." : dir, /*follow=*/true, nullptr, error);
  if (!own_dir) return nullptr;
  // The temporary lies in the archive's directory, named as the caller
  // named it, so that the final move is a rename.
  return NewReplacement(dir, name, std::move(own_dir), error);
}

Error Win32Replacement::Commit(bool durable) {
  if (durable && !::FlushFileBuffers(Handle(file_))) return Error(static_cast<int>(::GetLastError()));
  if (Error error = file_.Close()) return error;
  const std::string temp = Below(dir_path_, temp_name_), target = Below(dir_path_, name_);
  // The attributes of the file it replaces, or those of a new file.
  DWORD attributes = keep_attributes_ > 0 ? static_cast<DWORD>(keep_attributes_)
                     : keep_attributes_ == 0 ? FILE_ATTRIBUTE_NORMAL
                                             : FILE_ATTRIBUTE_ARCHIVE;
  if (!::SetFileAttributesA(temp.c_str(), attributes)) return Error(static_cast<int>(::GetLastError()));
  const DWORD flags = MOVEFILE_REPLACE_EXISTING | (durable ? MOVEFILE_WRITE_THROUGH : 0);
  if (!::MoveFileExA(temp.c_str(), target.c_str(), flags)) return Error(static_cast<int>(::GetLastError()));
  temp_name_.clear();
  committed_ = true;
  return Error();
}

}  // namespace

int CompareNames(const char* a, const char* b) {
  switch (::CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a, -1, b, -1)) {
    case CSTR_EQUAL: return 0;
    case CSTR_LESS_THAN: return -1;
    case CSTR_GREATER_THAN: return 1;
    default: return ::lstrcmpiA(a, b);  // the locale call failed
  }
}

std::string Error::Text() const {
  if (*this == kErrorNotRegular) return "not a regular file";
  if (*this == kErrorDanglingLink) return "a symbolic link that leads to nothing";
  if (*this == kErrorUntrustedLink) return "a symbolic link of another user: not followed";
  char buffer[512];
  DWORD n = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             static_cast<DWORD>(code_), 0, buffer, sizeof buffer, nullptr);
  std::string text(buffer, n);
  // The system's texts end in a period and a line break; ours are joined
  // into longer lines ("File not found; member #1 skipped").
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ' ||
                           text.back() == '.'))
    text.pop_back();
  if (text.empty()) text = "system error " + std::to_string(code_);
  return text;
}

}  // namespace kvt::platform
