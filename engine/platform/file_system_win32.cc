// Win32 implementation of the file-system layer. Names go to the ANSI ("A")
// functions exactly as the caller gave them; errors are GetLastError values.
#include "windows_api.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <string_view>

#include "file_system.h"
#include "relative_path.h"

namespace kvt::platform {

const int kErrorUnexpectedEnd = ERROR_HANDLE_EOF;
const int kErrorExists = ERROR_FILE_EXISTS;
const int kErrorIsDirectory = ERROR_ACCESS_DENIED;
// This layer's own errors carry the bit that Windows leaves to applications.
const int kErrorNotRegular = 0x20000001;
const int kErrorDanglingLink = 0x20000002;
// Links are Windows' own business here: ownership is not asked of them.
const int kErrorUntrustedLink = 0x20000003;

namespace {

constexpr DWORD kChunk = DWORD{1} << 30;  // per ReadFile or WriteFile
// Every open lets others read, write, rename and delete the file meanwhile.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE Handle(const File& f) { return reinterpret_cast<HANDLE>(f.native()); }
int LastError() { return static_cast<int>(::GetLastError()); }

File OpenHandle(const std::string& path, DWORD access, DWORD disposition, DWORD flags, int* error) {
  HANDLE h = ::CreateFileA(path.c_str(), access, kShareAll, nullptr, disposition, flags, nullptr);
  *error = h == INVALID_HANDLE_VALUE ? LastError() : 0;
  return File(reinterpret_cast<intptr_t>(h));
}

IoResult ReadHandle(HANDLE h, void* buffer, size_t n) {
  char* p = static_cast<char*>(buffer);
  IoResult r;
  while (r.bytes < n) {
    DWORD want = static_cast<DWORD>(std::min<uint64_t>(n - r.bytes, kChunk));
    DWORD got = 0;
    if (!::ReadFile(h, p + r.bytes, want, &got, nullptr)) {
      DWORD e = ::GetLastError();
      if (e != ERROR_HANDLE_EOF && e != ERROR_BROKEN_PIPE) r.error = static_cast<int>(e);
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
      r.error = LastError();
      break;
    }
    if (put == 0) {
      r.error = ERROR_DISK_FULL;
      break;
    }
    r.bytes += put;
  }
  return r;
}

int SetPosition(HANDLE h, uint64_t offset) {
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(offset);
  return ::SetFilePointerEx(h, at, nullptr, FILE_BEGIN) ? 0 : LastError();
}

// Runs io with the file position at offset, then puts the position back:
// the calls "at a position" leave the file position where it was.
template <typename Io>
IoResult AtPosition(HANDLE h, uint64_t offset, Io io) {
  LARGE_INTEGER zero{}, saved{};
  if (!::SetFilePointerEx(h, zero, &saved, FILE_CURRENT)) return {0, LastError()};
  if (int error = SetPosition(h, offset)) return {0, error};
  IoResult r = io();
  if (int error = SetPosition(h, static_cast<uint64_t>(saved.QuadPart)); error && !r.error)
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
// make(name) makes it and tells 0 or an error; a name that is taken is tried
// again with another. 0 with the name in *made, or the error that stopped it.
template <typename Make>
int MakeTemporary(std::string_view base, std::string* made, Make make) {
  thread_local std::minstd_rand mix(std::random_device{}() ^ ::GetCurrentProcessId() ^ ::GetTickCount());
  int error = ERROR_FILE_EXISTS;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%08x.tmp", static_cast<unsigned>(mix()));
    std::string name = "~" + std::string(base) + suffix;
    error = make(name);
    if (error == 0) *made = std::move(name);
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
  }
  return error;
}

}  // namespace

bool File::is_open() const { return handle_ != -1; }

int File::Close() {
  if (!is_open()) return 0;
  const bool closed = ::CloseHandle(Handle(*this)) != 0;
  handle_ = -1;
  return closed ? 0 : LastError();
}

IoResult File::ReadFull(void* buffer, size_t n) { return ReadHandle(Handle(*this), buffer, n); }

IoResult File::ReadSome(void* buffer, size_t n) {
  DWORD got = 0;
  if (::ReadFile(Handle(*this), buffer, static_cast<DWORD>(std::min<size_t>(n, kChunk)), &got, nullptr))
    return {got, 0};
  DWORD e = ::GetLastError();
  return {0, e == ERROR_HANDLE_EOF || e == ERROR_BROKEN_PIPE ? 0 : static_cast<int>(e)};
}

IoResult File::ReadAt(void* buffer, size_t n, uint64_t offset) {
  return AtPosition(Handle(*this), offset, [&] { return ReadHandle(Handle(*this), buffer, n); });
}

IoResult File::WriteAll(const void* buffer, size_t n) { return WriteHandle(Handle(*this), buffer, n); }

IoResult File::WriteAllAt(const void* buffer, size_t n, uint64_t offset) {
  return AtPosition(Handle(*this), offset, [&] { return WriteHandle(Handle(*this), buffer, n); });
}

int File::Seek(uint64_t offset) { return SetPosition(Handle(*this), offset); }

int File::Resize(uint64_t size) {
  IoResult r = AtPosition(Handle(*this), size, [&] {
    return IoResult{0, ::SetEndOfFile(Handle(*this)) ? 0 : LastError()};
  });
  return r.error;
}

int File::Status(FileStatus* status) const {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetInfo(Handle(*this), &info)) return LastError();
  status->size = Join(info.nFileSizeHigh, info.nFileSizeLow);
  status->regular = !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) &&
                    ::GetFileType(Handle(*this)) == FILE_TYPE_DISK;
  status->id = FileId{info.dwVolumeSerialNumber, Join(info.nFileIndexHigh, info.nFileIndexLow), true};
  return 0;
}

File OpenRead(const std::string& path, int* error) {
  File f = OpenHandle(path, GENERIC_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, error);
  // Pipes and devices are no archives: reading one could wait forever.
  if (f.is_open() && ::GetFileType(Handle(f)) != FILE_TYPE_DISK) {
    *error = kErrorNotRegular;
    return File();
  }
  return f;
}

IoResult Copier::Copy(File& in, int64_t* in_offset, File& out, uint64_t count) {
  // Windows copies no part of one open file to another by itself: the bytes
  // go through the copier's buffer, from the input's position.
  if (in_offset) {
    if (int error = SetPosition(Handle(in), static_cast<uint64_t>(*in_offset))) return {0, error};
  }
  IoResult r;
  while (r.bytes < count) {
    char* buffer = Buffer();
    const size_t want = static_cast<size_t>(std::min<uint64_t>(count - r.bytes, kBufferSize));
    IoResult got = ReadHandle(Handle(in), buffer, want);
    IoResult put = WriteHandle(Handle(out), buffer, static_cast<size_t>(got.bytes));
    r.bytes += put.bytes;
    r.error = put.error ? put.error : got.error;
    if (r.error || got.bytes < want) break;
  }
  if (in_offset) *in_offset += static_cast<int64_t>(r.bytes);
  return r;
}

std::string CurrentDirectory() {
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

FileId Identify(const std::string& path) {
  FileId id;
  int error = 0;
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

bool IsOutOfHandles(int error) { return error == ERROR_TOO_MANY_OPEN_FILES; }

bool FileExists(const std::string& path) {
  DWORD attributes = ::GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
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

// ---------------------------------------------------------------- Directory

// Windows names files by path only. A directory reached here is held open,
// without delete sharing, for as long as it or any directory below it is
// in use: it can then be neither renamed nor removed, so no junction or link
// can take its place, and a path through the held directories leads where
// they were checked to lead.
struct Directory::Hold {
  HANDLE handle = INVALID_HANDLE_VALUE;
  std::shared_ptr<const Hold> parent;
  ~Hold() {
    if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
  }
};

namespace {

// Opens a directory to hold it; `follow` lets a link or junction at the
// path itself lead on (only for a directory the caller names).
HANDLE HoldDirectory(const std::string& path, bool follow, int* error) {
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  HANDLE h = ::CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    *error = LastError();
    return h;
  }
  BY_HANDLE_FILE_INFORMATION info;
  *error = 0;
  if (!GetInfo(h, &info)) {
    *error = LastError();
  } else if (!follow && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    *error = ERROR_CANT_ACCESS_FILE;  // a link on the way
  } else if (!follow && (::GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT)) {
    // A link on the way as its name tells, for Wine: it opens a symbolic
    // link of the Unix system below it as the directory it leads to, but
    // names it a reparse point. While the handle is held the name stays
    // with what was opened; a name that cannot be asked (all bits set) is
    // refused too.
    *error = ERROR_CANT_ACCESS_FILE;
  } else if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    *error = ERROR_DIRECTORY;
  }
  if (*error) {
    ::CloseHandle(h);
    return INVALID_HANDLE_VALUE;
  }
  return h;
}

}  // namespace

Directory::Directory(Directory&& other) noexcept = default;
Directory& Directory::operator=(Directory&& other) noexcept = default;
Directory::~Directory() = default;

bool Directory::is_open() const { return hold_ != nullptr; }

Directory Directory::Open(const std::string& path, int* error) {
  Directory d;
  const std::string named = path.empty() ? "." : path;
  HANDLE h = HoldDirectory(named, /*follow=*/true, error);
  if (h == INVALID_HANDLE_VALUE) return d;
  auto hold = std::make_shared<Hold>();
  hold->handle = h;
  d.path_ = named;
  d.hold_ = std::move(hold);
  return d;
}

Directory Directory::OpenChild(std::string_view relative, int* error) const {
  Directory at;
  at.path_ = path_;
  at.hold_ = hold_;
  *error = 0;
  const auto components = SplitRelative(relative, kWindowsSeparators);
  if (!components) {
    *error = ERROR_BAD_PATHNAME;  // ".." would leave this directory
    return Directory();
  }
  for (const PathComponent& component : *components) {
    const std::string_view name = component.name;
    // A colon names a stream or a drive: no name of a directory below.
    if (name.find(':') != std::string_view::npos) {
      *error = ERROR_BAD_PATHNAME;
      return Directory();
    }
    std::string path = Below(at.path_, name);
    HANDLE h = HoldDirectory(path, /*follow=*/false, error);
    if (h == INVALID_HANDLE_VALUE) return Directory();
    auto hold = std::make_shared<Hold>();
    hold->handle = h;
    hold->parent = at.hold_;
    at.path_ = std::move(path);
    at.hold_ = std::move(hold);
  }
  return at;
}

int Directory::MakeChild(std::string_view name) const {
  if (::CreateDirectoryA(Below(path_, name).c_str(), nullptr)) return 0;
  // Something of that name is there: told as for a new file.
  const int error = LastError();
  return error == ERROR_ALREADY_EXISTS ? kErrorExists : error;
}

PathKind Directory::Probe(std::string_view name, bool follow_link) const {
  const std::string path = Below(path_, name);
  // The attributes of the entry itself: a link's, not its target's.
  DWORD attributes = ::GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::kMissing;
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    if (!follow_link) return PathKind::kLink;
    int error = 0;
    File target = OpenHandle(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, &error);
    BY_HANDLE_FILE_INFORMATION info;
    if (!target.is_open() || !GetInfo(Handle(target), &info)) return PathKind::kMissing;
    attributes = info.dwFileAttributes;
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return PathKind::kDirectory;
  return attributes & FILE_ATTRIBUTE_DEVICE ? PathKind::kOther : PathKind::kFile;
}

File Directory::CreateNew(std::string_view name, int* error) const {
  // A reparse point at the path is an entry that exists, never followed.
  File f = OpenHandle(Below(path_, name), GENERIC_WRITE, CREATE_NEW,
                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, error);
  if (*error == ERROR_ALREADY_EXISTS) *error = kErrorExists;
  return f;
}

int Directory::RemoveCreated(std::string_view name, const File& file) const {
  BY_HANDLE_FILE_INFORMATION ours, there;
  if (!GetInfo(Handle(file), &ours)) return LastError();
  // The name opened for deletion, not followed, and removed only when it is
  // the same file as ours.
  int error = 0;
  File at = OpenHandle(Below(path_, name), DELETE | FILE_READ_ATTRIBUTES, OPEN_EXISTING,
                       FILE_FLAG_OPEN_REPARSE_POINT, &error);
  if (!at.is_open()) return error;
  if (!GetInfo(Handle(at), &there)) return LastError();
  if (there.dwVolumeSerialNumber != ours.dwVolumeSerialNumber ||
      there.nFileIndexHigh != ours.nFileIndexHigh || there.nFileIndexLow != ours.nFileIndexLow)
    return kErrorExists;
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  if (!::SetFileInformationByHandle(Handle(at), FileDispositionInfo, &disposition,
                                    sizeof disposition))
    return LastError();
  return 0;
}

File Directory::OpenForReading(std::string_view name, bool follow_link, int* error) const {
  // Opening a file never blocks here; the walk only finds directory entries.
  const DWORD flags = FILE_FLAG_SEQUENTIAL_SCAN | (follow_link ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  File f = OpenHandle(Below(path_, name), GENERIC_READ, OPEN_EXISTING, flags, error);
  BY_HANDLE_FILE_INFORMATION info;
  if (f.is_open() && !follow_link && GetInfo(Handle(f), &info) &&
      (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    *error = ERROR_CANT_ACCESS_FILE;  // a link put where the walk saw a file
    return File();
  }
  return f;
}

namespace {

// Lists the entries that fit the pattern until visit returns false; 0 or
// the error that stopped the listing.
int Find(const std::string& pattern, const std::function<bool(const WIN32_FIND_DATAA&)>& visit) {
  WIN32_FIND_DATAA data;
  HANDLE find = ::FindFirstFileA(pattern.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return LastError();
  struct Closer {
    HANDLE h;
    ~Closer() { ::FindClose(h); }
  } closer{find};
  do {
    if (!visit(data)) return 0;
  } while (::FindNextFileA(find, &data));
  const int error = LastError();
  return error == ERROR_NO_MORE_FILES ? 0 : error;
}

}  // namespace

void Directory::ListNames(
    const std::function<bool(std::string_view name, PathKind kind)>& visit) const {
  Find(Below(path_, "*.*"), [&](const WIN32_FIND_DATAA& data) {
    const DWORD a = data.dwFileAttributes;
    const PathKind kind = (a & FILE_ATTRIBUTE_REPARSE_POINT) ? PathKind::kLink
                          : (a & FILE_ATTRIBUTE_DIRECTORY)   ? PathKind::kDirectory
                                                             : PathKind::kFile;
    return visit(data.cFileName, kind);
  });
}

int Directory::Enumerate(const std::string& mask,
                         const std::function<bool(const DirEntry&)>& visit, bool /*sizes*/) const {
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
      int error = 0;
      File target = OpenHandle(Below(path_, entry.name), GENERIC_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         &error);
      BY_HANDLE_FILE_INFORMATION info;
      if (target.is_open() && GetInfo(Handle(target), &info))
        entry.size = Join(info.nFileSizeHigh, info.nFileSizeLow);
    } else {
      entry.size = Join(data.nFileSizeHigh, data.nFileSizeLow);
    }
    return visit(entry);
  });
}

// ---------------------------------------------------------- ReplacementFile

void ReplacementFile::Discard() {
  file_ = File();
  if (!temp_name_.empty()) ::DeleteFileA(Below(dir_path_, temp_name_).c_str());
  temp_name_.clear();
}

namespace {

// Splits a path at its last separator or drive colon.
void SplitPath(const std::string& path, std::string* dir, std::string* name) {
  const size_t cut = path.find_last_of("\\/:");
  *dir = cut == std::string::npos ? "" : path.substr(0, cut + 1);
  *name = cut == std::string::npos ? path : path.substr(cut + 1);
}

}  // namespace

int ReplacementFile::Create(const Directory& dir, std::string_view name) {
  dir_path_ = Below(dir.path_, "");
  name_ = name;
  const std::string target = Below(dir_path_, name_);
  DWORD existing = ::GetFileAttributesA(target.c_str());
  if (existing != INVALID_FILE_ATTRIBUTES) {
    if (existing & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) return ERROR_ACCESS_DENIED;
    keep_attributes_ = static_cast<int>(existing & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                                    FILE_ATTRIBUTE_ARCHIVE |
                                                    FILE_ATTRIBUTE_NOT_CONTENT_INDEXED));
  }
  // Hidden while it is written; removed by Discard when the creation fails
  // (a process that dies leaves it behind, hidden).
  return MakeTemporary(name_, &temp_name_, [&](const std::string& candidate) {
    int error = 0;
    file_ = OpenHandle(Below(dir_path_, candidate), GENERIC_READ | GENERIC_WRITE | DELETE, CREATE_NEW,
                       FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY, &error);
    return error;
  });
}

int ReplacementFile::CreateArchive(const std::string& path) {
  DWORD existing = ::GetFileAttributesA(path.c_str());
  if (existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_DEVICE)) return kErrorNotRegular;
  std::string dir, name;
  SplitPath(path, &dir, &name);
  if (name.empty()) return ERROR_ACCESS_DENIED;
  int error = 0;
  own_dir_ = Directory::Open(dir.empty() ? "." : dir, &error);
  if (!own_dir_.is_open()) return error;
  // The temporary lies in the archive's directory, named as the caller
  // named it, so that the final move is a rename.
  own_dir_.path_ = dir;
  return Create(own_dir_, name);
}

int ReplacementFile::Commit(bool durable) {
  if (durable && !::FlushFileBuffers(Handle(file_))) return LastError();
  if (int error = file_.Close()) return error;
  const std::string temp = Below(dir_path_, temp_name_), target = Below(dir_path_, name_);
  // The attributes of the file it replaces, or those of a new file.
  DWORD attributes = keep_attributes_ > 0 ? static_cast<DWORD>(keep_attributes_)
                     : keep_attributes_ == 0 ? FILE_ATTRIBUTE_NORMAL
                                             : FILE_ATTRIBUTE_ARCHIVE;
  if (!::SetFileAttributesA(temp.c_str(), attributes)) return LastError();
  const DWORD flags = MOVEFILE_REPLACE_EXISTING | (durable ? MOVEFILE_WRITE_THROUGH : 0);
  if (!::MoveFileExA(temp.c_str(), target.c_str(), flags)) return LastError();
  temp_name_.clear();
  committed_ = true;
  return 0;
}

int CompareNames(const char* a, const char* b) {
  switch (::CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a, -1, b, -1)) {
    case CSTR_EQUAL: return 0;
    case CSTR_LESS_THAN: return -1;
    case CSTR_GREATER_THAN: return 1;
    default: return ::lstrcmpiA(a, b);  // the locale call failed
  }
}

std::string ErrorText(int error) {
  if (error == kErrorNotRegular) return "not a regular file";
  if (error == kErrorDanglingLink) return "a symbolic link that leads to nothing";
  if (error == kErrorUntrustedLink) return "a symbolic link of another user: not followed";
  char buffer[512];
  DWORD n = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             static_cast<DWORD>(error), 0, buffer, sizeof buffer, nullptr);
  std::string text(buffer, n);
  // The system's texts end in a period and a line break; ours are joined
  // into longer lines ("File not found; member #1 skipped").
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ' ||
                           text.back() == '.'))
    text.pop_back();
  if (text.empty()) text = "system error " + std::to_string(error);
  return text;
}

}  // namespace kvt::platform
