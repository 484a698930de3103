// POSIX implementation of the file-system layer.
//
// Linux's own calls come first where they do better, each in a block marked
// __linux__: copy_file_range and sendfile copy in the kernel, an O_TMPFILE
// file is unnamed until it is linked through /proc/self/fd, openat2 resolves
// a whole relative path beneath a directory, O_PATH holds an archive while it
// is examined. Where such a call is missing or refused (ENOSYS, EINVAL,
// EOPNOTSUPP and the like), on any other POSIX system, or when the tests
// switch them off (UseLinuxCalls), the portable code after each block does
// the same work: a copy through a buffer, a hidden temporary by name renamed
// into place, one directory handle per component, the file asked by name.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/openat2.h>
#include <sys/sendfile.h>
#include <sys/syscall.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string_view>
#include <type_traits>
#include <vector>

#include "file_system.h"
#include "relative_path.h"

namespace kvt::platform {

const int kErrorUnexpectedEnd = EIO;
const int kErrorExists = EEXIST;
// This layer's own errors are negative: no errno value is.
const int kErrorNotRegular = -1;
const int kErrorDanglingLink = -2;
const int kErrorUntrustedLink = -3;
const int kErrorIsDirectory = EISDIR;

namespace {

constexpr size_t kCopyChunk = size_t{1} << 30;  // per system call

#ifdef __linux__
// Whether Linux's own calls are tried (UseLinuxCalls).
std::atomic<bool> linux_calls{true};
bool LinuxCalls() { return linux_calls.load(std::memory_order_relaxed); }
#endif

int Fd(const File& f) { return static_cast<int>(f.native()); }

// Opens path relative to the directory dir (AT_FDCWD: the current one).
// New files get 0666, less the umask.
int OpenAt(int dir, const char* path, int flags, int* error) {
  int fd;
  do {
    fd = ::openat(dir, path, flags | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  *error = fd < 0 ? errno : 0;
  return fd;
}

// A name as the system calls take it, NUL-terminated.
std::string Terminated(std::string_view name) { return std::string(name); }

// Gives a temporary beside `base` a fresh name: hidden, and short enough
// for any file system that takes the name itself. make(name) makes it and
// tells 0 or an error; a name that is taken (EEXIST) is tried again with
// another. 0 with the name in *made, or the error that stopped it.
template <typename Make>
int MakeTemporary(std::string_view base, std::string* made, Make make) {
  thread_local std::minstd_rand mix(std::random_device{}() ^ static_cast<unsigned>(::getpid()));
  int error = EEXIST;
  for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%08x.tmp", static_cast<unsigned>(mix()));
    // Appended piece by piece: "." + std::string(...) makes g++ 12 at -O3
    // warn falsely (-Wrestrict) about the copy inside the string's insert.
    std::string name = ".";
    name.append(base.substr(0, 200)).append(suffix);
    error = make(name);
    if (error == 0) *made = std::move(name);
  }
  return error;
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

#ifdef __linux__
bool CopyUnsupported(int error) {
  return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP ||
         error == EBADF;
}

// Linux: moves up to count bytes in the kernel, by copy_file_range, else
// (from an offset) by sendfile; true with the outcome in *r. False, with
// nothing moved, when the kernel cannot copy between these files, or when it
// reports 0 bytes where it may merely be unable to copy (proc and sys do):
// the copy through the buffer then does it, and finds the real end.
bool CopyInKernel(int in, int64_t* in_offset, int out, uint64_t count, IoResult* r) {
  bool use_range = true;
  while (r->bytes < count) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(count - r->bytes, kCopyChunk));
    ssize_t got;
    if (use_range) {
      loff_t off = in_offset ? *in_offset : 0;
      got = ::copy_file_range(in, in_offset ? &off : nullptr, out, nullptr, want, 0);
      if (got > 0 && in_offset) *in_offset = off;
      if (got < 0 && CopyUnsupported(errno) && r->bytes == 0) {
        use_range = false;
        continue;
      }
    } else if (in_offset) {
      off_t off = *in_offset;
      got = ::sendfile(out, in, &off, want);
      if (got > 0) *in_offset = off;
      if (got < 0 && CopyUnsupported(errno) && r->bytes == 0) return false;
    } else {
      return false;
    }
    if (got < 0) {
      if (errno == EINTR) continue;
      r->error = errno;
      return true;
    }
    if (got == 0) return r->bytes > 0;  // the end of the data, once some moved
    r->bytes += static_cast<uint64_t>(got);
  }
  return true;
}
#endif

}  // namespace

#ifdef __linux__
void UseLinuxCalls(bool use) { linux_calls.store(use, std::memory_order_relaxed); }
#endif

IoResult Copier::Copy(File& from, int64_t* in_offset, File& to, uint64_t count) {
  const int in = Fd(from), out = Fd(to);
  IoResult r;
#ifdef __linux__
  if (LinuxCalls() && CopyInKernel(in, in_offset, out, count, &r)) return r;
#endif
  // Read and write through the copier's buffer.
  while (r.bytes < count) {
    char* buffer = Buffer();
    const size_t want = static_cast<size_t>(std::min<uint64_t>(count - r.bytes, kBufferSize));
    const ssize_t got = in_offset ? ::pread(in, buffer, want, static_cast<off_t>(*in_offset))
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

bool File::is_open() const { return handle_ >= 0; }

int File::Close() {
  if (handle_ < 0) return 0;
  // The descriptor is gone whatever close says: it is never retried.
  int result = ::close(static_cast<int>(handle_));
  handle_ = -1;
  return result < 0 && errno != EINTR ? errno : 0;
}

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

int File::Status(FileStatus* status) const {
  struct stat st;
  if (::fstat(Fd(*this), &st) != 0) return errno;
  status->size = static_cast<uint64_t>(st.st_size);
  status->regular = S_ISREG(st.st_mode);
  status->id = FileId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), true};
  return 0;
}

File OpenRead(const std::string& path, int* error) {
  // O_NONBLOCK keeps a FIFO without a writer from blocking the open; a
  // regular file reads the same with it.
  File f(OpenAt(AT_FDCWD, path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY, error));
  struct stat st;
  if (f.is_open() && ::fstat(Fd(f), &st) == 0 && !S_ISREG(st.st_mode)) {
    *error = kErrorNotRegular;
    return File();
  }
  return f;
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

bool IsOutOfHandles(int error) { return error == EMFILE || error == ENFILE; }

bool FileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::string ProgramPath() {
#ifdef __linux__
  std::vector<char> buffer(PATH_MAX);
  for (;;) {
    ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return {};
    if (static_cast<size_t>(n) < buffer.size()) return std::string(buffer.data(), static_cast<size_t>(n));
    buffer.resize(buffer.size() * 2);
  }
#else
  return {};  // POSIX has no call that tells it
#endif
}

// ---------------------------------------------------------------- Directory

Directory::Directory(Directory&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

Directory& Directory::operator=(Directory&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

Directory::~Directory() {
  if (fd_ >= 0) ::close(fd_);
}

bool Directory::is_open() const { return fd_ >= 0; }

Directory Directory::Open(const std::string& path, int* error) {
  Directory d;
  d.fd_ = OpenAt(AT_FDCWD, path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY, error);
  return d;
}

namespace {

constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW;

#ifdef __linux__
// Whether openat2 has been seen to work here: it resolves a relative path of
// several components in one call, refusing links and anything that would
// leave the directory.
std::atomic<bool> openat2_usable{true};

int OpenBeneath(int dir, const std::string& relative, int* error) {
  struct open_how how {};
  how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  long fd;
  do {
    fd = ::syscall(SYS_openat2, dir, relative.c_str(), &how, sizeof how);
  } while (fd < 0 && errno == EINTR);
  *error = fd < 0 ? errno : 0;
  return static_cast<int>(fd);
}
#endif

}  // namespace

Directory Directory::OpenChild(std::string_view relative, int* error) const {
  Directory d;
  // One plain name: one call. Anything else ("..", ".", several names) is
  // split by the one definition of a relative path below.
  if (relative.find('/') == std::string_view::npos && !relative.empty() && relative != "." &&
      relative != "..") {
    d.fd_ = OpenAt(fd_, Terminated(relative).c_str(), kDirectoryFlags, error);
    return d;
  }
  // Judged by the one definition before any call: the kernel's "beneath"
  // would let "b/.." through, and it is refused everywhere else.
  const auto components = SplitRelative(relative, kPosixSeparators);
  if (!components) {
    *error = EXDEV;  // ".." would leave this directory
    return Directory();
  }
#ifdef __linux__
  // Linux: the whole way in one call.
  if (LinuxCalls() && openat2_usable.load(std::memory_order_relaxed)) {
    d.fd_ = OpenBeneath(fd_, Terminated(relative), error);
    if (d.fd_ >= 0) return d;
    // ENOSYS: an older kernel; EPERM: a filter that forbids the call.
    if (*error == ENOSYS || *error == EPERM) openat2_usable.store(false, std::memory_order_relaxed);
    // Any other failure (EAGAIN after a racing rename among them) is asked
    // again one component at a time, which tells exactly what is wrong.
  }
#endif
  // One component at a time, each relative to the handle of the one before.
  Directory at;
  const Directory* parent = this;
  for (const PathComponent& component : *components) {
    Directory next;
    next.fd_ = OpenAt(parent->fd_, Terminated(component.name).c_str(), kDirectoryFlags, error);
    if (next.fd_ < 0) return Directory();
    at = std::move(next);
    parent = &at;
  }
  if (parent == this) {  // nothing but "." and separators: this directory
    d.fd_ = OpenAt(fd_, ".", O_RDONLY | O_DIRECTORY, error);
    return d;
  }
  *error = 0;
  return at;
}

int Directory::MakeChild(std::string_view name) const {
  return ::mkdirat(fd_, Terminated(name).c_str(), 0777) < 0 ? errno : 0;
}

PathKind Directory::Probe(std::string_view name, bool follow_link) const {
  struct stat st;
  const int flags = follow_link ? 0 : AT_SYMLINK_NOFOLLOW;
  if (::fstatat(fd_, Terminated(name).c_str(), &st, flags) != 0) return PathKind::kMissing;
  if (S_ISLNK(st.st_mode)) return PathKind::kLink;
  if (S_ISDIR(st.st_mode)) return PathKind::kDirectory;
  return S_ISREG(st.st_mode) ? PathKind::kFile : PathKind::kOther;
}

File Directory::CreateNew(std::string_view name, int* error) const {
  return File(OpenAt(fd_, Terminated(name).c_str(),
                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY, error));
}

int Directory::RemoveCreated(std::string_view name, const File& file) const {
  const std::string terminated = Terminated(name);
  struct stat there, ours;
  if (::fstat(Fd(file), &ours) != 0) return errno;
  if (::fstatat(fd_, terminated.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  if (there.st_dev != ours.st_dev || there.st_ino != ours.st_ino) return kErrorExists;
  return ::unlinkat(fd_, terminated.c_str(), 0) < 0 ? errno : 0;
}

File Directory::OpenForReading(std::string_view name, bool follow_link, int* error) const {
  // O_NONBLOCK: a FIFO put in place of a file does not block the open.
  const int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | (follow_link ? 0 : O_NOFOLLOW);
  const std::string terminated = Terminated(name);
  File f(OpenAt(fd_, terminated.c_str(), flags, error));
  if (!f.is_open() || !follow_link) return f;
  // A link is followed for the user who owns it, or to a file of the link's
  // owner: another user's link cannot make this process read what only
  // this process may read. The link is asked after the open, so a link put
  // in place meanwhile is the one judged, and the file judged is the one
  // opened.
  struct stat link, target;
  if (::fstatat(fd_, terminated.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(link.st_mode))
    return f;  // no link there now: the name led straight to a file
  if (::fstat(Fd(f), &target) != 0) {
    *error = errno;
    return File();
  }
  if (link.st_uid != ::geteuid() && link.st_uid != target.st_uid) {
    *error = kErrorUntrustedLink;
    return File();
  }
  return f;
}

namespace {

// Reads the entries of the directory open at fd from the start, through a
// descriptor of its own, until visit returns false; 0 or the error that
// stopped the reading.
int ReadEntries(int fd, const std::function<bool(const struct dirent&)>& visit) {
  int listing = ::dup(fd);
  if (listing < 0) return errno;
  DIR* dir = ::fdopendir(listing);
  if (!dir) {
    const int error = errno;
    ::close(listing);
    return error;
  }
  struct Closer {
    DIR* d;
    ~Closer() { ::closedir(d); }
  } closer{dir};
  ::rewinddir(dir);
  for (;;) {
    errno = 0;
    struct dirent* e = ::readdir(dir);
    if (!e) return errno;
    if (!visit(*e)) return 0;
  }
}

}  // namespace

void Directory::ListNames(
    const std::function<bool(std::string_view name, PathKind kind)>& visit) const {
  ReadEntries(fd_, [&](const struct dirent& e) {
    PathKind kind;
    switch (e.d_type) {
      case DT_DIR: kind = PathKind::kDirectory; break;
      case DT_LNK: kind = PathKind::kLink; break;
      case DT_REG: kind = PathKind::kFile; break;
      case DT_UNKNOWN: kind = Probe(e.d_name); break;  // the file system does not say
      default: kind = PathKind::kOther; break;
    }
    return visit(e.d_name, kind);
  });
}

int Directory::Enumerate(const std::string& /*mask*/,
                         const std::function<bool(const DirEntry&)>& visit, bool sizes) const {
  // The POSIX mask "*" selects every entry, so the mask needs no matching.
  // Without sizes, a file is known by the listing alone: its identity is the
  // directory's device and the inode the listing gives.
  struct stat own;
  const bool have_device = !sizes && ::fstat(fd_, &own) == 0;
  DirEntry entry;
  return ReadEntries(fd_, [&](const struct dirent& found) {
    const struct dirent* e = &found;
    entry.name = e->d_name;
    entry.size = 0;
    entry.size_known = true;
    entry.attributes = 0;
    entry.enter = false;
    entry.regular = true;
    entry.link = false;
    entry.id = FileId{};
    struct stat st;
    unsigned char type = e->d_type;
    if (type == DT_UNKNOWN && ::fstatat(fd_, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
      if (S_ISLNK(st.st_mode)) type = DT_LNK;
      else if (S_ISDIR(st.st_mode)) type = DT_DIR;
      else if (S_ISREG(st.st_mode)) type = DT_REG;
      else type = DT_UNKNOWN;  // asked again below
    }
    entry.link = type == DT_LNK;
    if (type == DT_DIR) {
      entry.attributes = kAttrDirectory;
      entry.enter = true;
    } else if (!sizes && type == DT_REG) {
      entry.size_known = false;
      if (have_device)
        entry.id = FileId{static_cast<uint64_t>(own.st_dev), static_cast<uint64_t>(e->d_ino), true};
    } else if (!sizes && type != DT_LNK && type != DT_UNKNOWN) {
      entry.regular = false;  // a FIFO, socket or device, as the listing says
    } else if (::fstatat(fd_, e->d_name, &st, 0) == 0) {
      if (S_ISDIR(st.st_mode)) {
        // A link to a directory: reported as a directory, never entered.
        entry.attributes = kAttrDirectory;
        entry.enter = !entry.link;
      } else {
        entry.size = static_cast<uint64_t>(st.st_size);
        entry.regular = S_ISREG(st.st_mode);
        entry.id = FileId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), true};
      }
    } else if (!sizes) {
      entry.size_known = false;  // a dangling link, or one gone: the open will say
    }
    return visit(entry);
  });
}

// ---------------------------------------------------------- ReplacementFile

void ReplacementFile::Discard() {
  file_ = File();
  if (!temp_name_.empty()) ::unlinkat(dir_fd_, temp_name_.c_str(), 0);
  temp_name_.clear();
}

int ReplacementFile::Create(const Directory& dir, std::string_view name) {
  dir_fd_ = dir.fd_;
  name_ = name;
  int error = 0;
#ifdef __linux__
  // Linux: an unnamed file, which vanishes by itself if the process dies
  // before the commit.
  if (LinuxCalls()) {
    file_ = File(OpenAt(dir_fd_, ".", O_TMPFILE | O_RDWR, &error));
    if (file_.is_open()) return 0;
    // Not where the kernel or the file system makes no unnamed files.
    if (error != EOPNOTSUPP && error != EISDIR && error != EINVAL) return error;
  }
#endif
  // A hidden temporary by name, removed by Discard unless committed.
  return MakeTemporary(name_, &temp_name_, [&](const std::string& candidate) {
    file_ = File(OpenAt(dir_fd_, candidate.c_str(),
                        O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY, &error));
    return file_.is_open() ? 0 : error;
  });
}

namespace {

// What an archive's name leads to, following links as an open would (with
// the kernel's protections for links in shared directories): its status in
// *st and, when the name is a symbolic link, the path of the file it leads to
// in *located. 0, or the lookup's error (ENOENT: nothing there).
int Examine(const std::string& path, struct stat* st, std::string* located) {
  struct stat own;
  const bool link = ::lstat(path.c_str(), &own) == 0 && S_ISLNK(own.st_mode);
#ifdef __linux__
  // Linux: the file is held while its status and its path are asked, so that
  // both describe one file; its entry in /proc names it.
  if (LinuxCalls()) {
    int error = 0;
    File held(OpenAt(AT_FDCWD, path.c_str(), O_PATH, &error));
    if (!held.is_open()) return error;
    if (::fstat(Fd(held), st) != 0) return errno;
    if (!link) return 0;
    char proc[64], real[PATH_MAX + 1];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", Fd(held));
    const ssize_t n = ::readlink(proc, real, PATH_MAX);
    if (n > 0) {
      located->assign(real, static_cast<size_t>(n));
      return 0;
    }
    // No /proc: asked by name, as below.
  }
#endif
  // The status and the path asked by name, one after the other; the caller
  // checks that the directory found holds the file examined.
  if (::stat(path.c_str(), st) != 0) return errno;
  if (!link) return 0;
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) return errno;
  located->assign(real);
  std::free(real);
  return 0;
}

#ifdef __linux__
// Linux: gives the unnamed file open at fd the name `name` in dir.
int LinkUnnamed(int fd, int dir, const std::string& name) {
  if (::linkat(fd, "", dir, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
  if (errno == EEXIST) return EEXIST;
  // Older kernels take an empty path only from privileged callers; the
  // descriptor's entry in /proc serves everyone.
  char proc[64];
  std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
  return ::linkat(AT_FDCWD, proc, dir, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}
#endif

}  // namespace

int ReplacementFile::CreateArchive(const std::string& path) {
  // Another creation of the same name may move its archive into place
  // between the look and the check: the name is then looked at again.
  int error = EAGAIN;
  for (int attempt = 0; attempt < 100 && error == EAGAIN; ++attempt) error = TryCreateArchive(path);
  return error;
}

int ReplacementFile::TryCreateArchive(const std::string& path) {
  keep_mode_ = -1;
  own_dir_ = Directory();
  struct stat st, own;
  std::string located = path;
  int error = Examine(path, &st, &located);
  if (error == ENOENT) {
    // Nothing there yet, or a link that leads to nothing.
    if (::lstat(path.c_str(), &own) == 0 && S_ISLNK(own.st_mode)) return kErrorDanglingLink;
  } else if (error) {
    return error;
  } else {
    if (!S_ISREG(st.st_mode)) return kErrorNotRegular;
    keep_mode_ = static_cast<int>(st.st_mode & 0777);
  }
  // A link is replaced by replacing the file it leads to, in its own directory.
  // Its directory ("/" for one in the root, "" for one named without a
  // directory: the current one) and its name.
  const size_t slash = located.rfind('/');
  std::string dir_path = slash == std::string::npos ? std::string()
                         : slash == 0                ? std::string("/")
                                                     : located.substr(0, slash);
  std::string name = slash == std::string::npos ? located : located.substr(slash + 1);
  if (name.empty()) return EISDIR;
  own_dir_ = Directory::Open(dir_path, &error);
  if (!own_dir_.is_open()) return error;
  if (keep_mode_ >= 0) {
    // The directory must still hold the file that was examined.
    if (::fstatat(own_dir_.fd_, name.c_str(), &own, AT_SYMLINK_NOFOLLOW) != 0)
      return errno == ENOENT ? EAGAIN : errno;
    if (own.st_dev != st.st_dev || own.st_ino != st.st_ino) return EAGAIN;
  }
  if ((error = Create(own_dir_, name))) return error;
  if (keep_mode_ >= 0) {
    // An archive that replaces another keeps it as private as it was, and
    // never gets more than a new file would.
    struct stat fresh;
    if (::fstat(Fd(file_), &fresh) != 0) return errno;
    const mode_t mode = fresh.st_mode & 0777;
    const mode_t kept = mode & static_cast<mode_t>(keep_mode_);
    if (kept != mode && ::fchmod(Fd(file_), kept) != 0) return errno;
  }
  return 0;
}

int ReplacementFile::Commit(bool durable) {
  const int fd = Fd(file_);
  if (durable && ::fsync(fd) != 0) return errno;
#ifdef __linux__
  if (temp_name_.empty()) {
    // An unnamed file gets a name beside the target, then moves like any.
    int error = MakeTemporary(name_, &temp_name_, [&](const std::string& candidate) {
      return LinkUnnamed(fd, dir_fd_, candidate);
    });
    if (error) return error;
  }
#endif
  // The file system may report a failed write only at the close: the old
  // file gives way only when the new one closed cleanly.
  if (int error = file_.Close()) return error;
  if (::renameat(dir_fd_, temp_name_.c_str(), dir_fd_, name_.c_str()) != 0) return errno;
  temp_name_.clear();
  committed_ = true;
  // The move itself is made durable by flushing the directory; a directory
  // that cannot be flushed (some file systems refuse) changes nothing here.
  if (durable) ::fsync(dir_fd_);
  return 0;
}

int CompareNames(const char* a, const char* b) { return std::strcmp(a, b); }

std::string ErrorText(int error) {
  if (error == kErrorNotRegular) return "not a regular file";
  if (error == kErrorDanglingLink) return "a symbolic link that leads to nothing";
  if (error == kErrorUntrustedLink)
    return "a symbolic link of another user, to a file that user does not own: not followed";
  char buffer[256];
  // The GNU strerror_r returns the text (maybe not in buffer); the XSI and
  // POSIX one fills buffer and returns 0 or an error number.
  auto text = [&](auto result) -> std::string {
    if constexpr (std::is_same_v<decltype(result), char*>) {
      return result;
    } else {
      if (result == 0) return buffer;
      std::string unknown = "unknown error ";
      return unknown.append(std::to_string(error));
    }
  };
  return text(::strerror_r(error, buffer, sizeof buffer));
}

}  // namespace kvt::platform
