// Win32 implementation of the file-system layer. Names go to the ANSI ("A")
// functions exactly as the caller gave them; errors are GetLastError values.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

#include "../path_rules.h"
#include "file_system.h"

namespace kvt {
namespace {

// Equal when the user's locale takes the two names as equal ignoring case.
int CompareIgnoringCase(const char* a, const char* b) {
  switch (::CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a, -1, b, -1)) {
    case CSTR_EQUAL: return 0;
    case CSTR_LESS_THAN: return -1;
    case CSTR_GREATER_THAN: return 1;
    default: return ::lstrcmpiA(a, b);  // the locale call failed
  }
}

}  // namespace

const PathRules& NativeRules() {
  static const PathRules rules = [] {
    PathRules r = WindowsRules();
    r.compare_names = &CompareIgnoringCase;
    return r;
  }();
  return rules;
}

namespace platform {

const int kErrorUnexpectedEnd = ERROR_HANDLE_EOF;

namespace {

constexpr size_t kCopyBuffer = 256 * 1024;
constexpr DWORD kChunk = DWORD{1} << 30;  // per ReadFile or WriteFile
// Every open lets others read, write, rename and delete the file meanwhile.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE Handle(const File& f) { return reinterpret_cast<HANDLE>(f.native()); }
int LastError() { return static_cast<int>(::GetLastError()); }

File Open(const std::string& path, DWORD access, DWORD disposition, DWORD flags, int* error) {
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

}  // namespace

File::File(File&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (is_open()) ::CloseHandle(Handle(*this));
    handle_ = other.handle_;
    other.handle_ = -1;
  }
  return *this;
}

File::~File() {
  if (is_open()) ::CloseHandle(Handle(*this));
}

bool File::is_open() const { return handle_ != -1; }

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

int File::Stat(uint64_t* size, bool* regular) const {
  *size = 0;
  *regular = false;
  // Pipes and character devices are no files to archive.
  if (::GetFileType(Handle(*this)) != FILE_TYPE_DISK) return 0;
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetInfo(Handle(*this), &info)) return LastError();
  *size = Join(info.nFileSizeHigh, info.nFileSizeLow);
  *regular = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  return 0;
}

File OpenRead(const std::string& path, int* error) {
  return Open(path, GENERIC_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, error);
}

File OpenSource(const std::string& path, int* error) {
  // Opening a file never blocks here; the walk only finds directory entries.
  return Open(path, GENERIC_READ, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, error);
}

File CreateOutput(const std::string& path, int* error) {
  // A reparse point (symbolic link, junction) at the path is opened itself,
  // never what it leads to, and then refused. The file is emptied only once
  // it is known to be a plain file; OPEN_ALWAYS also keeps a hidden file's
  // attributes from failing the open as CREATE_ALWAYS would.
  File f = Open(path, GENERIC_WRITE, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                error);
  if (!f.is_open()) return f;
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetInfo(Handle(f), &info)) {
    *error = LastError();
    return File();
  }
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    *error = ERROR_CANT_ACCESS_FILE;
    return File();
  }
  if (!::SetEndOfFile(Handle(f))) {
    *error = LastError();
    return File();
  }
  return f;
}

const int kErrorExists = ERROR_FILE_EXISTS;

File CreateNew(const std::string& path, int* error) {
  // A reparse point at the path is an entry that exists, never followed.
  File f = Open(path, GENERIC_WRITE, CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                error);
  if (*error == ERROR_ALREADY_EXISTS) *error = kErrorExists;
  return f;
}

PathKind Probe(const std::string& path) {
  // The attributes of the entry itself: a link's, not its target's.
  DWORD attributes = ::GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::kMissing;
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return PathKind::kLink;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return PathKind::kDirectory;
  return attributes & FILE_ATTRIBUTE_DEVICE ? PathKind::kOther : PathKind::kFile;
}

IoResult CopyStream(File& in, File& out, uint64_t count) {
  IoResult r;
  std::vector<char> buffer(static_cast<size_t>(std::min<uint64_t>(count, kCopyBuffer)));
  while (r.bytes < count) {
    size_t want = static_cast<size_t>(std::min<uint64_t>(count - r.bytes, buffer.size()));
    IoResult got = ReadHandle(Handle(in), buffer.data(), want);
    IoResult put = WriteHandle(Handle(out), buffer.data(), static_cast<size_t>(got.bytes));
    r.bytes += put.bytes;
    r.error = put.error ? put.error : got.error;
    if (r.error || got.bytes < want) break;
  }
  return r;
}

IoResult CopyAt(File& in, uint64_t in_offset, File& out, uint64_t count) {
  if (int error = SetPosition(Handle(in), in_offset)) return {0, error};
  return CopyStream(in, out, count);
}

bool DirectoryExists(const std::string& path) {
  // Asked of the file system; the process's current directory never changes.
  DWORD attributes = ::GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

int MakeDirectory(const std::string& path) {
  return ::CreateDirectoryA(path.c_str(), nullptr) ? 0 : LastError();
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
  File f = Open(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, &error);
  BY_HANDLE_FILE_INFORMATION info;
  if (f.is_open() && GetInfo(Handle(f), &info)) {
    id.volume = info.dwVolumeSerialNumber;
    id.index = Join(info.nFileIndexHigh, info.nFileIndexLow);
    id.valid = true;
  }
  return id;
}

void EnumerateDirectory(const std::string& directory, const std::string& mask,
                        const std::function<bool(const DirEntry&)>& visit) {
  // The walk passes its prefix (the directory and a separator); the mask
  // "*.*" selects every entry, hidden and system ones included.
  const std::string pattern = directory + mask;
  WIN32_FIND_DATAA data;
  HANDLE find = ::FindFirstFileA(pattern.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return;
  struct Closer {
    HANDLE h;
    ~Closer() { ::FindClose(h); }
  } closer{find};
  DirEntry entry;
  do {
    entry.name = data.cFileName;
    entry.attributes = data.dwFileAttributes;
    entry.size = 0;
    entry.enter = false;
    entry.regular = true;  // a directory lists files and directories only
    entry.id = FileId{};
    const bool reparse = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      // A link or junction to a directory is reported but never entered.
      entry.enter = !reparse;
    } else if (reparse) {
      // A link to a file lists its own size; a copy reads the target's.
      int error = 0;
      File target = OpenRead(directory + entry.name, &error);
      bool regular = false;
      if (target.is_open()) target.Stat(&entry.size, &regular);
    } else {
      entry.size = Join(data.nFileSizeHigh, data.nFileSizeLow);
    }
    if (!visit(entry)) return;
  } while (::FindNextFileA(find, &data));
}

ReplacementFile::~ReplacementFile() {
  if (!committed_) Discard();
}

void ReplacementFile::Discard() {
  file_ = File();
  if (!temp_path_.empty()) ::DeleteFileA(temp_path_.c_str());
  temp_path_.clear();
}

int ReplacementFile::Create(const std::string& path) {
  target_ = path;
  DWORD existing = ::GetFileAttributesA(path.c_str());
  if (existing != INVALID_FILE_ATTRIBUTES) {
    if (existing & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) return ERROR_ACCESS_DENIED;
    keep_mode_ = static_cast<int>(existing & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                              FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED));
  }
  // The temporary lies in the target's directory, whichever separator or
  // drive prefix names it, so that the final move is a rename.
  const size_t cut = path.find_last_of("\\/:");
  const std::string dir = cut == std::string::npos ? "" : path.substr(0, cut + 1);
  const std::string base = cut == std::string::npos ? path : path.substr(cut + 1);
  std::random_device rd;
  std::minstd_rand mix(rd() ^ ::GetCurrentProcessId() ^ ::GetTickCount());
  int error = ERROR_FILE_EXISTS;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(mix()));
    std::string candidate = dir + "~" + base + "." + suffix + ".tmp";
    // Hidden while it is written; removed by Discard when the creation
    // fails (a process that dies leaves it behind, hidden).
    file_ = Open(candidate, GENERIC_READ | GENERIC_WRITE | DELETE, CREATE_NEW,
                 FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY, &error);
    if (file_.is_open()) {
      temp_path_ = candidate;
      return 0;
    }
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return error;
  }
  return error;
}

int ReplacementFile::Commit() {
  file_ = File();  // closed before it is moved
  // The attributes of the file it replaces, or those of a new file.
  DWORD attributes = keep_mode_ > 0 ? static_cast<DWORD>(keep_mode_)
                     : keep_mode_ == 0 ? FILE_ATTRIBUTE_NORMAL
                                       : FILE_ATTRIBUTE_ARCHIVE;
  if (!::SetFileAttributesA(temp_path_.c_str(), attributes)) return LastError();
  if (!::MoveFileExA(temp_path_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING)) return LastError();
  temp_path_.clear();
  committed_ = true;
  return 0;
}

std::string ErrorText(int error) {
  char buffer[512];
  DWORD n = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             static_cast<DWORD>(error), 0, buffer, sizeof buffer, nullptr);
  std::string text(buffer, n);
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' '))
    text.pop_back();
  if (text.empty()) text = "system error " + std::to_string(error);
  return text;
}

}  // namespace platform
}  // namespace kvt
