// POSIX implementation of the file-system layer.
#include <dirent.h>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "../path_rules.h"
#include "file_system.h"

namespace kvt {

const PathRules& NativeRules() { return PosixRules(); }

namespace platform {

const int kErrorUnexpectedEnd = EIO;

namespace {

constexpr size_t kCopyBuffer = 256 * 1024;
constexpr size_t kCopyChunk = size_t{1} << 30;  // per system call

int Fd(const File& f) { return static_cast<int>(f.native()); }

File OpenWith(const std::string& path, int flags, int* error) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  *error = fd < 0 ? errno : 0;
  return File(fd);
}

// Repeats a read or write until n bytes are moved, the data end (0), or an
// error stops it; a write that moves nothing is a full disk.
template <typename Step>
IoResult Repeat(size_t n, bool writing, Step step) {
  IoResult r;
  while (r.bytes < n) {
    ssize_t moved = step(static_cast<size_t>(r.bytes));
    if (moved < 0) {
      if (errno == EINTR) continue;
      r.error = errno;
      break;
    }
    if (moved == 0) {
      if (writing) r.error = ENOSPC;
      break;
    }
    r.bytes += static_cast<uint64_t>(moved);
  }
  return r;
}

IoResult WriteFd(int fd, const void* buffer, size_t n) {
  const char* p = static_cast<const char*>(buffer);
  return Repeat(n, true, [&](size_t done) { return ::write(fd, p + done, n - done); });
}

// One copy buffer per thread, made on first use: copies of many small files
// pay for no allocation.
char* ThreadBuffer() {
  thread_local std::unique_ptr<char[]> buffer;
  if (!buffer) buffer = std::make_unique_for_overwrite<char[]>(kCopyBuffer);
  return buffer.get();
}

// Read-and-write copy through a bounded buffer; the last resort of the copies.
IoResult CopyByBuffer(int in, int64_t* in_offset, int out, uint64_t count) {
  IoResult r;
  char* buffer = ThreadBuffer();
  while (r.bytes < count) {
    size_t want = static_cast<size_t>(std::min<uint64_t>(count - r.bytes, kCopyBuffer));
    ssize_t got = in_offset ? ::pread(in, buffer, want, *in_offset)
                            : ::read(in, buffer, want);
    if (got < 0) {
      if (errno == EINTR) continue;
      r.error = errno;
      break;
    }
    if (got == 0) break;
    IoResult w = WriteFd(out, buffer, static_cast<size_t>(got));
    r.bytes += w.bytes;
    if (in_offset) *in_offset += static_cast<int64_t>(w.bytes);
    if (w.error) {
      r.error = w.error;
      break;
    }
  }
  return r;
}

bool CopyUnsupported(int error) {
  return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP ||
         error == EBADF;
}

// Moves count bytes in the kernel when it can: copy_file_range, then
// sendfile, then a buffered copy.
IoResult CopyKernel(int in, int64_t* in_offset, int out, uint64_t count) {
  IoResult r;
  bool use_range = true, use_sendfile = true;
  while (r.bytes < count) {
    size_t want = static_cast<size_t>(std::min<uint64_t>(count - r.bytes, kCopyChunk));
    ssize_t got;
    if (use_range) {
      loff_t off = in_offset ? *in_offset : 0;
      got = ::copy_file_range(in, in_offset ? &off : nullptr, out, nullptr, want, 0);
      if (got > 0 && in_offset) *in_offset = off;
      if (got < 0 && CopyUnsupported(errno) && r.bytes == 0) {
        use_range = false;
        continue;
      }
    } else if (use_sendfile && in_offset) {
      off_t off = *in_offset;
      got = ::sendfile(out, in, &off, want);
      if (got > 0) *in_offset = off;
      if (got < 0 && CopyUnsupported(errno) && r.bytes == 0) {
        use_sendfile = false;
        continue;
      }
    } else {
      IoResult rest = CopyByBuffer(in, in_offset, out, count - r.bytes);
      r.bytes += rest.bytes;
      r.error = rest.error;
      return r;
    }
    if (got < 0) {
      if (errno == EINTR) continue;
      r.error = errno;
      return r;
    }
    if (got == 0) {
      // The end of the data; but some file systems (proc, sys) report 0
      // where they cannot copy, so a copy that moved nothing yet asks the
      // buffered copy for the real end.
      if (r.bytes > 0) return r;
      IoResult rest = CopyByBuffer(in, in_offset, out, count - r.bytes);
      r.bytes += rest.bytes;
      r.error = rest.error;
      return r;
    }
    r.bytes += static_cast<uint64_t>(got);
  }
  return r;
}

}  // namespace

File::File(File&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
    handle_ = other.handle_;
    other.handle_ = -1;
  }
  return *this;
}

File::~File() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

bool File::is_open() const { return handle_ >= 0; }

IoResult File::ReadFull(void* buffer, size_t n) {
  char* p = static_cast<char*>(buffer);
  return Repeat(n, false, [&](size_t done) { return ::read(Fd(*this), p + done, n - done); });
}

IoResult File::ReadSome(void* buffer, size_t n) {
  ssize_t got;
  do {
    got = ::read(Fd(*this), buffer, n);
  } while (got < 0 && errno == EINTR);
  return got < 0 ? IoResult{0, errno} : IoResult{static_cast<uint64_t>(got), 0};
}

IoResult File::ReadAt(void* buffer, size_t n, uint64_t offset) {
  char* p = static_cast<char*>(buffer);
  return Repeat(n, false, [&](size_t done) {
    return ::pread(Fd(*this), p + done, n - done, static_cast<off_t>(offset + done));
  });
}

IoResult File::WriteAll(const void* buffer, size_t n) { return WriteFd(Fd(*this), buffer, n); }

IoResult File::WriteAllAt(const void* buffer, size_t n, uint64_t offset) {
  const char* p = static_cast<const char*>(buffer);
  return Repeat(n, true, [&](size_t done) {
    return ::pwrite(Fd(*this), p + done, n - done, static_cast<off_t>(offset + done));
  });
}

int File::Seek(uint64_t offset) {
  return ::lseek(Fd(*this), static_cast<off_t>(offset), SEEK_SET) < 0 ? errno : 0;
}

int File::Resize(uint64_t size) {
  return ::ftruncate(Fd(*this), static_cast<off_t>(size)) < 0 ? errno : 0;
}

int File::Stat(uint64_t* size, bool* regular) const {
  struct stat st;
  if (::fstat(Fd(*this), &st) < 0) return errno;
  *size = static_cast<uint64_t>(st.st_size);
  *regular = S_ISREG(st.st_mode);
  return 0;
}

File OpenRead(const std::string& path, int* error) { return OpenWith(path, O_RDONLY, error); }

File OpenSource(const std::string& path, int* error) {
  // O_NONBLOCK keeps a FIFO from blocking the open; it changes nothing for files.
  return OpenWith(path, O_RDONLY | O_NONBLOCK | O_NOCTTY, error);
}

File CreateOutput(const std::string& path, int* error) {
  return OpenWith(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NOCTTY, error);
}

const int kErrorExists = EEXIST;

File CreateNew(const std::string& path, int* error) {
  return OpenWith(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY, error);
}

PathKind Probe(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return PathKind::kMissing;
  if (S_ISLNK(st.st_mode)) return PathKind::kLink;
  if (S_ISDIR(st.st_mode)) return PathKind::kDirectory;
  return S_ISREG(st.st_mode) ? PathKind::kFile : PathKind::kOther;
}

IoResult CopyAt(File& in, uint64_t in_offset, File& out, uint64_t count) {
  int64_t offset = static_cast<int64_t>(in_offset);
  return CopyKernel(Fd(in), &offset, Fd(out), count);
}

IoResult CopyStream(File& in, File& out, uint64_t count) {
  return CopyKernel(Fd(in), nullptr, Fd(out), count);
}

bool DirectoryExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int MakeDirectory(const std::string& path) {
  return ::mkdir(path.c_str(), 0777) < 0 ? errno : 0;
}

std::string CurrentDirectory() {
  std::vector<char> buffer(PATH_MAX);
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size())) return buffer.data();
    if (errno != ERANGE) return ".";
    buffer.resize(buffer.size() * 2);
  }
}

FileId Identify(const std::string& path) {
  struct stat st;
  FileId id;
  if (::stat(path.c_str(), &st) == 0) {
    id.volume = static_cast<uint64_t>(st.st_dev);
    id.index = static_cast<uint64_t>(st.st_ino);
    id.valid = true;
  }
  return id;
}

void EnumerateDirectory(const std::string& directory, const std::string& /*mask*/,
                        const std::function<bool(const DirEntry&)>& visit) {
  // The POSIX mask "*" selects every entry, so the mask needs no matching.
  DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
  if (!dir) return;
  struct Closer {
    DIR* d;
    ~Closer() { ::closedir(d); }
  } closer{dir};
  int dfd = ::dirfd(dir);
  DirEntry entry;
  while (struct dirent* e = ::readdir(dir)) {
    entry.name = e->d_name;
    entry.size = 0;
    entry.attributes = 0;
    entry.enter = false;
    entry.regular = true;
    entry.id = FileId{};
    struct stat st;
    bool is_link = e->d_type == DT_LNK;
    unsigned char type = e->d_type;
    if (type == DT_UNKNOWN && ::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
      is_link = S_ISLNK(st.st_mode);
      if (S_ISDIR(st.st_mode)) type = DT_DIR;
    }
    if (type == DT_DIR) {
      entry.attributes = kAttrDirectory;
      entry.enter = true;
    } else if (::fstatat(dfd, e->d_name, &st, 0) == 0) {
      if (S_ISDIR(st.st_mode)) {
        // A link to a directory: reported as a directory, never entered.
        entry.attributes = kAttrDirectory;
        entry.enter = !is_link;
      } else {
        entry.size = static_cast<uint64_t>(st.st_size);
        entry.regular = S_ISREG(st.st_mode);
        entry.id = FileId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), true};
      }
    }
    if (!visit(entry)) return;
  }
}

ReplacementFile::~ReplacementFile() {
  if (!committed_) Discard();
}

void ReplacementFile::Discard() {
  file_ = File();
  if (!temp_path_.empty()) ::unlink(temp_path_.c_str());
  temp_path_.clear();
}

int ReplacementFile::Create(const std::string& path) {
  target_ = path;
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (::access(path.c_str(), W_OK) != 0) return errno;
    if (S_ISREG(st.st_mode)) keep_mode_ = static_cast<int>(st.st_mode & 07777);
  }
  std::string dir = DirectoryPart(path, PosixRules());
  if (dir.empty()) dir = ".";
  int error;
  // An unnamed file vanishes by itself if the process dies before the commit.
  file_ = OpenWith(dir, O_TMPFILE | O_RDWR, &error);
  if (file_.is_open()) return 0;
  if (error != EOPNOTSUPP && error != EISDIR && error != EINVAL) return error;
  std::random_device rd;
  std::string base = FileNamePart(path, PosixRules());
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(rd()));
    std::string candidate = dir + "/." + base + "." + suffix + ".tmp";
    file_ = OpenWith(candidate, O_RDWR | O_CREAT | O_EXCL, &error);
    if (file_.is_open()) {
      temp_path_ = candidate;
      return 0;
    }
    if (error != EEXIST) return error;
  }
  return EEXIST;
}

int ReplacementFile::Commit() {
  int fd = Fd(file_);
  if (keep_mode_ >= 0 && ::fchmod(fd, static_cast<mode_t>(keep_mode_)) < 0) return errno;
  if (temp_path_.empty()) {
    // Give the unnamed file a name beside the target, then move it in place.
    std::string dir = DirectoryPart(target_, PosixRules());
    if (dir.empty()) dir = ".";
    std::string base = FileNamePart(target_, PosixRules());
    std::random_device rd;
    char proc[64];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
      char suffix[16];
      std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(rd()));
      std::string candidate = dir + "/." + base + "." + suffix + ".tmp";
      if (::linkat(AT_FDCWD, proc, AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
          ::linkat(fd, "", AT_FDCWD, candidate.c_str(), AT_EMPTY_PATH) == 0) {
        temp_path_ = candidate;
        error = 0;
      } else {
        error = errno;
      }
    }
    if (error) return error;
  }
  if (::rename(temp_path_.c_str(), target_.c_str()) < 0) return errno;
  temp_path_.clear();
  committed_ = true;
  file_ = File();
  return 0;
}

std::string ErrorText(int error) {
  char buffer[256];
  return ::strerror_r(error, buffer, sizeof buffer);
}

}  // namespace platform
}  // namespace kvt
