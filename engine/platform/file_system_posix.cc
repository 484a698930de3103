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
#include "linux_calls.h"
#include "relative_path.h"
#include "system.h"

namespace kvt::platform {

const Error kErrorUnexpectedEnd{EIO};
const Error kErrorExists{EEXIST};
const Error kErrorIsDirectory{EISDIR};
// This layer's own errors are negative: no errno value is.
const Error kErrorNotRegular{-1};
const Error kErrorDanglingLink{-2};
const Error kErrorUntrustedLink{-3};

namespace {

constexpr size_t kCopyChunk = size_t{1} << 30;  // per system call

#ifdef __linux__
// Whether Linux's own calls are tried (UseLinuxCalls).
std::atomic<bool> linux_calls{true};
bool LinuxCalls() { return linux_calls.load(std::memory_order_relaxed); }
#endif

Error LastError() { return Error(errno); }

// Opens path relative to the directory dir (AT_FDCWD: the current one).
// New files get 0666, less the umask.
int OpenAt(int dir, const char* path, int flags, Error* error) {
  int fd;
  do {
    fd = ::openat(dir, path, flags | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  *error = fd < 0 ? LastError() : Error();
  return fd;
}

// A name as the system calls take it, NUL-terminated.
std::string Terminated(std::string_view name) { return std::string(name); }

// Gives a temporary beside `base` a fresh name: hidden, and short enough
// for any file system that takes the name itself. make(name) makes it and
// tells what went wrong, if anything; a name that is taken is tried again
// with another. No error with the name in *made, or the error that stopped it.
template <typename Make>
Error MakeTemporary(std::string_view base, std::string* made, Make make) {
  thread_local std::minstd_rand mix(std::random_device{}() ^ static_cast<unsigned>(::getpid()));
  Error error = kErrorExists;
  for (int attempt = 0; attempt < 100 && error == kErrorExists; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%08x.tmp", static_cast<unsigned>(mix()));
    // Appended piece by piece: "." + std::string(...) makes g++ 12 at -O3
    // warn falsely (-Wrestrict) about the copy inside the string's insert.
    std::string name = ".";
    name.append(base.substr(0, 200)).append(suffix);
    error = make(name);
    if (!error) *made = std::move(name);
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
      r.error = LastError();
      break;
    }
    if (moved == 0) {
      if (writing) r.error = Error(ENOSPC);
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

FileId IdOf(const struct stat& st) {
  return FileId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), true};
}

// ---------------------------------------------------------------- files

class PosixFile final : public FileHandle {
 public:
  explicit PosixFile(int fd) : fd_(fd) {}
  ~PosixFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  int fd() const { return fd_; }

  Error Close() override {
    // The descriptor is gone whatever close says: it is never retried.
    const int result = ::close(fd_);
    fd_ = -1;
    return result < 0 && errno != EINTR ? LastError() : Error();
  }

  IoResult ReadSome(void* buffer, size_t n) override {
    ssize_t got;
    do {
      got = ::read(fd_, buffer, n);
    } while (got < 0 && errno == EINTR);
    return got < 0 ? IoResult{0, LastError()} : IoResult{static_cast<uint64_t>(got), Error()};
  }

  IoResult ReadAt(void* buffer, size_t n, uint64_t offset) override {
    char* p = static_cast<char*>(buffer);
    return Repeat(n, false, [&](size_t done) {
      return ::pread(fd_, p + done, n - done, static_cast<off_t>(offset + done));
    });
  }

  IoResult WriteAll(const void* buffer, size_t n) override { return WriteFd(fd_, buffer, n); }

  IoResult WriteAllAt(const void* buffer, size_t n, uint64_t offset) override {
    const char* p = static_cast<const char*>(buffer);
    return Repeat(n, true, [&](size_t done) {
      return ::pwrite(fd_, p + done, n - done, static_cast<off_t>(offset + done));
    });
  }

  Error Seek(uint64_t offset) override {
    return ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0 ? LastError() : Error();
  }

  Error Resize(uint64_t size) override {
    return ::ftruncate(fd_, static_cast<off_t>(size)) < 0 ? LastError() : Error();
  }

  Error Status(FileStatus* status) const override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return LastError();
    status->size = static_cast<uint64_t>(st.st_size);
    status->regular = S_ISREG(st.st_mode);
    status->id = IdOf(st);
    return Error();
  }

 private:
  int fd_;
};

File Wrap(int fd) { return fd < 0 ? File() : File(std::make_unique<PosixFile>(fd)); }

// The descriptor of a file this file system opened.
int Fd(const File& f) { return static_cast<const PosixFile*>(f.handle())->fd(); }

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
      r->error = LastError();
      return true;
    }
    if (got == 0) return r->bytes > 0;  // the end of the data, once some moved
    r->bytes += static_cast<uint64_t>(got);
  }
  return true;
}
#endif

// ---------------------------------------------------------- directories

constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW;

#ifdef __linux__
// Whether openat2 has been seen to work here: it resolves a relative path of
// several components in one call, refusing links and anything that would
// leave the directory.
std::atomic<bool> openat2_usable{true};

int OpenBeneath(int dir, const std::string& relative, Error* error) {
  struct open_how how {};
  how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  long fd;
  do {
    fd = ::syscall(SYS_openat2, dir, relative.c_str(), &how, sizeof how);
  } while (fd < 0 && errno == EINTR);
  *error = fd < 0 ? LastError() : Error();
  return static_cast<int>(fd);
}
#endif

// Reads the entries of the directory open at fd from the start, through a
// descriptor of its own, until visit returns false; the error that stopped
// the reading, if any.
Error ReadEntries(int fd, const std::function<bool(const struct dirent&)>& visit) {
  int listing = ::dup(fd);
  if (listing < 0) return LastError();
  DIR* dir = ::fdopendir(listing);
  if (!dir) {
    const Error error = LastError();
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
    if (!e) return LastError();
    if (!visit(*e)) return Error();
  }
}

std::unique_ptr<DirectoryHandle> WrapDirectory(int fd);

// The descriptor of a directory this file system opened.
int DirFd(const DirectoryHandle* d);

class PosixReplacement final : public Replacement {
 public:
  ~PosixReplacement() override {
    if (!committed_) Discard();
  }
  File& file() override { return file_; }
  Error Commit(bool durable) override;

  // For a member: a file to take the place of `name` in the directory open
  // at dir_fd, which outlives this object.
  Error Create(int dir_fd, std::string_view name);
  // For an archive named by the caller.
  Error CreateArchive(const std::string& path);

 private:
  void Discard();
  Error TryCreateArchive(const std::string& path);

  File file_;
  Directory own_dir_;      // the archive's directory, opened here
  int dir_fd_ = -1;        // the directory that holds name_
  std::string name_;       // the name it replaces
  std::string temp_name_;  // empty while the file has no name
  int keep_mode_ = -1;     // permission bits of an archive that is replaced
  bool committed_ = false;
};

class PosixDirectory final : public DirectoryHandle {
 public:
  explicit PosixDirectory(int fd) : fd_(fd) {}
  ~PosixDirectory() override { ::close(fd_); }
  PosixDirectory(const PosixDirectory&) = delete;
  PosixDirectory& operator=(const PosixDirectory&) = delete;

  int fd() const { return fd_; }

  std::unique_ptr<DirectoryHandle> OpenChild(std::string_view relative, Error* error) const override {
    // One plain name: one call. Anything else ("..", ".", several names) is
    // split by the one definition of a relative path below.
    if (relative.find('/') == std::string_view::npos && !relative.empty() && relative != "." &&
        relative != "..")
      return WrapDirectory(OpenAt(fd_, Terminated(relative).c_str(), kDirectoryFlags, error));
    // Judged by the one definition before any call: the kernel's "beneath"
    // would let "b/.." through, and it is refused everywhere else.
    const auto components = SplitRelative(relative, kPosixSeparators);
    if (!components) {
      *error = Error(EXDEV);  // ".." would leave this directory
      return nullptr;
    }
#ifdef __linux__
    // Linux: the whole way in one call.
    if (LinuxCalls() && openat2_usable.load(std::memory_order_relaxed)) {
      const int fd = OpenBeneath(fd_, Terminated(relative), error);
      if (fd >= 0) return WrapDirectory(fd);
      // ENOSYS: an older kernel; EPERM: a filter that forbids the call.
      if (*error == Error(ENOSYS) || *error == Error(EPERM))
        openat2_usable.store(false, std::memory_order_relaxed);
      // Any other failure (EAGAIN after a racing rename among them) is
      // asked again one component at a time, which tells exactly what is
      // wrong.
    }
#endif
    // One component at a time, each relative to the handle of the one before.
    std::unique_ptr<DirectoryHandle> at;
    int parent = fd_;
    for (const PathComponent& component : *components) {
      at = WrapDirectory(OpenAt(parent, Terminated(component.name).c_str(), kDirectoryFlags, error));
      if (!at) return nullptr;
      parent = DirFd(at.get());
    }
    if (!at)  // nothing but "." and separators: this directory
      return WrapDirectory(OpenAt(fd_, ".", O_RDONLY | O_DIRECTORY, error));
    *error = Error();
    return at;
  }

  Error MakeChild(std::string_view name) const override {
    return ::mkdirat(fd_, Terminated(name).c_str(), 0777) < 0 ? LastError() : Error();
  }

  PathKind Probe(std::string_view name, bool follow_link) const override {
    struct stat st;
    const int flags = follow_link ? 0 : AT_SYMLINK_NOFOLLOW;
    if (::fstatat(fd_, Terminated(name).c_str(), &st, flags) != 0) return PathKind::kMissing;
    if (S_ISLNK(st.st_mode)) return PathKind::kLink;
    if (S_ISDIR(st.st_mode)) return PathKind::kDirectory;
    return S_ISREG(st.st_mode) ? PathKind::kFile : PathKind::kOther;
  }

  File CreateNew(std::string_view name, Error* error) const override {
    return Wrap(OpenAt(fd_, Terminated(name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY,
                       error));
  }

  Error RemoveCreated(std::string_view name, const File& file) const override {
    const std::string terminated = Terminated(name);
    struct stat there, ours;
    if (::fstat(Fd(file), &ours) != 0) return LastError();
    if (::fstatat(fd_, terminated.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0) return LastError();
    if (!(IdOf(there) == IdOf(ours))) return kErrorExists;
    return ::unlinkat(fd_, terminated.c_str(), 0) < 0 ? LastError() : Error();
  }

  File OpenForReading(std::string_view name, bool follow_link, Error* error) const override {
    // O_NONBLOCK: a FIFO put in place of a file does not block the open.
    const int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | (follow_link ? 0 : O_NOFOLLOW);
    const std::string terminated = Terminated(name);
    File f = Wrap(OpenAt(fd_, terminated.c_str(), flags, error));
    if (!f.is_open() || !follow_link) return f;
    // A link is followed for the user who owns it, or to a file of the
    // link's owner: another user's link cannot make this process read what
    // only this process may read. The link is asked after the open, so a
    // link put in place meanwhile is the one judged, and the file judged is
    // the one opened.
    struct stat link, target;
    if (::fstatat(fd_, terminated.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(link.st_mode))
      return f;  // no link there now: the name led straight to a file
    if (::fstat(Fd(f), &target) != 0) {
      *error = LastError();
      return File();
    }
    if (link.st_uid != ::geteuid() && link.st_uid != target.st_uid) {
      *error = kErrorUntrustedLink;
      return File();
    }
    return f;
  }

  std::unique_ptr<Replacement> Replace(std::string_view name, Error* error) const override {
    auto replacement = std::make_unique<PosixReplacement>();
    *error = replacement->Create(fd_, name);
    if (*error) return nullptr;
    return replacement;
  }

  void ListNames(const std::function<bool(std::string_view name, PathKind kind)>& visit) const override {
    ReadEntries(fd_, [&](const struct dirent& e) {
      PathKind kind;
      switch (e.d_type) {
        case DT_DIR: kind = PathKind::kDirectory; break;
        case DT_LNK: kind = PathKind::kLink; break;
        case DT_REG: kind = PathKind::kFile; break;
        case DT_UNKNOWN: kind = Probe(e.d_name, false); break;  // the file system does not say
        default: kind = PathKind::kOther; break;
      }
      return visit(e.d_name, kind);
    });
  }

  Error Enumerate(const std::string& /*mask*/, const std::function<bool(const DirEntry&)>& visit,
                  bool sizes) const override;

 private:
  int fd_;
};

std::unique_ptr<DirectoryHandle> WrapDirectory(int fd) {
  if (fd < 0) return nullptr;
  return std::make_unique<PosixDirectory>(fd);
}

int DirFd(const DirectoryHandle* d) { return static_cast<const PosixDirectory*>(d)->fd(); }

Error PosixDirectory::Enumerate(const std::string& /*mask*/, const std::function<bool(const DirEntry&)>& visit,
                                bool sizes) const {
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
        entry.id = IdOf(st);
      }
    } else if (!sizes) {
      entry.size_known = false;  // a dangling link, or one gone: the open will say
    }
    return visit(entry);
  });
}

Directory OpenDirectoryByPath(const std::string& path, Error* error) {
  return Directory(WrapDirectory(OpenAt(AT_FDCWD, path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY, error)));
}

// ---------------------------------------------------------- replacement files

void PosixReplacement::Discard() {
  file_ = File();
  if (!temp_name_.empty()) ::unlinkat(dir_fd_, temp_name_.c_str(), 0);
  temp_name_.clear();
}

Error PosixReplacement::Create(int dir_fd, std::string_view name) {
  dir_fd_ = dir_fd;
  name_ = name;
  Error error;
#ifdef __linux__
  // Linux: an unnamed file, which vanishes by itself if the process dies
  // before the commit.
  if (LinuxCalls()) {
    file_ = Wrap(OpenAt(dir_fd_, ".", O_TMPFILE | O_RDWR, &error));
    if (file_.is_open()) return Error();
    // Not where the kernel or the file system makes no unnamed files.
    if (error != Error(EOPNOTSUPP) && error != Error(EISDIR) && error != Error(EINVAL)) return error;
  }
#endif
  // A hidden temporary by name, removed by Discard unless committed.
  return MakeTemporary(name_, &temp_name_, [&](const std::string& candidate) {
    file_ = Wrap(OpenAt(dir_fd_, candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY, &error));
    return file_.is_open() ? Error() : error;
  });
}

// What an archive's name leads to, following links as an open would (with
// the kernel's protections for links in shared directories): its status in
// *st and, when the name is a symbolic link, the path of the file it leads to
// in *located. No error, or the lookup's (ENOENT: nothing there).
Error Examine(const std::string& path, struct stat* st, std::string* located) {
  struct stat own;
  const bool link = ::lstat(path.c_str(), &own) == 0 && S_ISLNK(own.st_mode);
#ifdef __linux__
  // Linux: the file is held while its status and its path are asked, so that
  // both describe one file; its entry in /proc names it.
  if (LinuxCalls()) {
    Error error;
    File held = Wrap(OpenAt(AT_FDCWD, path.c_str(), O_PATH, &error));
    if (!held.is_open()) return error;
    if (::fstat(Fd(held), st) != 0) return LastError();
    if (!link) return Error();
    char proc[64], real[PATH_MAX + 1];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", Fd(held));
    const ssize_t n = ::readlink(proc, real, PATH_MAX);
    if (n > 0) {
      located->assign(real, static_cast<size_t>(n));
      return Error();
    }
    // No /proc: asked by name, as below.
  }
#endif
  // The status and the path asked by name, one after the other; the caller
  // checks that the directory found holds the file examined.
  if (::stat(path.c_str(), st) != 0) return LastError();
  if (!link) return Error();
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) return LastError();
  located->assign(real);
  std::free(real);
  return Error();
}

#ifdef __linux__
// Linux: gives the unnamed file open at fd the name `name` in dir.
Error LinkUnnamed(int fd, int dir, const std::string& name) {
  if (::linkat(fd, "", dir, name.c_str(), AT_EMPTY_PATH) == 0) return Error();
  if (errno == EEXIST) return kErrorExists;
  // Older kernels take an empty path only from privileged callers; the
  // descriptor's entry in /proc serves everyone.
  char proc[64];
  std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
  return ::linkat(AT_FDCWD, proc, dir, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? Error() : LastError();
}
#endif

Error PosixReplacement::CreateArchive(const std::string& path) {
  // Another creation of the same name may move its archive into place
  // between the look and the check: the name is then looked at again.
  const Error again(EAGAIN);
  Error error = again;
  for (int attempt = 0; attempt < 100 && error == again; ++attempt) error = TryCreateArchive(path);
  return error;
}

Error PosixReplacement::TryCreateArchive(const std::string& path) {
  keep_mode_ = -1;
  own_dir_ = Directory();
  struct stat st, own;
  std::string located = path;
  Error error = Examine(path, &st, &located);
  if (error == Error(ENOENT)) {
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
  if (name.empty()) return Error(EISDIR);
  own_dir_ = OpenDirectoryByPath(dir_path, &error);
  if (!own_dir_.is_open()) return error;
  const int dir_fd = DirFd(own_dir_.handle());
  if (keep_mode_ >= 0) {
    // The directory must still hold the file that was examined.
    if (::fstatat(dir_fd, name.c_str(), &own, AT_SYMLINK_NOFOLLOW) != 0)
      return errno == ENOENT ? Error(EAGAIN) : LastError();
    if (!(IdOf(own) == IdOf(st))) return Error(EAGAIN);
  }
  if ((error = Create(dir_fd, name))) return error;
  if (keep_mode_ >= 0) {
    // An archive that replaces another keeps it as private as it was, and
    // never gets more than a new file would.
    struct stat fresh;
    if (::fstat(Fd(file_), &fresh) != 0) return LastError();
    const mode_t mode = fresh.st_mode & 0777;
    const mode_t kept = mode & static_cast<mode_t>(keep_mode_);
    if (kept != mode && ::fchmod(Fd(file_), kept) != 0) return LastError();
  }
  return Error();
}

Error PosixReplacement::Commit(bool durable) {
  const int fd = Fd(file_);
  if (durable && ::fsync(fd) != 0) return LastError();
#ifdef __linux__
  if (temp_name_.empty()) {
    // An unnamed file gets a name beside the target, then moves like any.
    Error error = MakeTemporary(name_, &temp_name_, [&](const std::string& candidate) {
      return LinkUnnamed(fd, dir_fd_, candidate);
    });
    if (error) return error;
  }
#endif
  // The file system may report a failed write only at the close: the old
  // file gives way only when the new one closed cleanly.
  if (Error error = file_.Close()) return error;
  if (::renameat(dir_fd_, temp_name_.c_str(), dir_fd_, name_.c_str()) != 0) return LastError();
  temp_name_.clear();
  committed_ = true;
  // The move itself is made durable by flushing the directory; a directory
  // that cannot be flushed (some file systems refuse) changes nothing here.
  if (durable) ::fsync(dir_fd_);
  return Error();
}

// ---------------------------------------------------------- the file system

class PosixFileSystem final : public FileSystem {
 public:
  File OpenRead(const std::string& path, Error* error) override {
    // O_NONBLOCK keeps a FIFO without a writer from blocking the open; a
    // regular file reads the same with it.
    File f = Wrap(OpenAt(AT_FDCWD, path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY, error));
    struct stat st;
    if (f.is_open() && ::fstat(Fd(f), &st) == 0 && !S_ISREG(st.st_mode)) {
      *error = kErrorNotRegular;
      return File();
    }
    return f;
  }

  Directory OpenDirectory(const std::string& path, Error* error) override {
    return OpenDirectoryByPath(path, error);
  }

  std::unique_ptr<Replacement> ReplaceArchive(const std::string& path, Error* error) override {
    auto replacement = std::make_unique<PosixReplacement>();
    *error = replacement->CreateArchive(path);
    if (*error) return nullptr;
    return replacement;
  }

  IoResult Copy(File& in, int64_t* in_offset, File& out, uint64_t count, CopyBuffer& buffer) override {
#ifdef __linux__
    IoResult r;
    if (LinuxCalls() && CopyInKernel(Fd(in), in_offset, Fd(out), count, &r)) {
      if (!r.error) return r;
      // The kernel does not say which file failed: the rest is copied
      // through the buffer, which meets the error again and tells.
      IoResult rest = CopyThroughBuffer(in, in_offset, out, count - r.bytes, buffer);
      rest.bytes += r.bytes;
      return rest;
    }
#endif
    return CopyThroughBuffer(in, in_offset, out, count, buffer);
  }

  std::string CurrentDirectory() override {
    std::vector<char> buffer(PATH_MAX);
    for (;;) {
      if (::getcwd(buffer.data(), buffer.size())) return buffer.data();
      if (errno != ERANGE) return ".";
      buffer.resize(buffer.size() * 2);
    }
  }

  FileId Identify(const std::string& path) override {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? IdOf(st) : FileId{};
  }

  bool FileExists(const std::string& path) override {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
  }

  bool IsOutOfHandles(Error error) const override {
    return error == Error(EMFILE) || error == Error(ENFILE);
  }
};

}  // namespace

FileSystem& FileSystem::System() {
  static PosixFileSystem system;
  return system;
}

#ifdef __linux__
void UseLinuxCalls(bool use) { linux_calls.store(use, std::memory_order_relaxed); }
#endif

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

int CompareNames(const char* a, const char* b) { return std::strcmp(a, b); }

std::string Error::Text() const {
  if (*this == kErrorNotRegular) return "not a regular file";
  if (*this == kErrorDanglingLink) return "a symbolic link that leads to nothing";
  if (*this == kErrorUntrustedLink)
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
      return unknown.append(std::to_string(code_));
    }
  };
  return text(::strerror_r(code_, buffer, sizeof buffer));
}

}  // namespace kvt::platform
