/*
 * Runs the kvttool program under test in a forked child with faults applied (user nobody,
 * file-size, descriptor and stack limits, umask, a time limit), and collects its standard output
 * and error through files in a private /tmp directory. When the run is to be as nobody, RunKvttool
 * first calls WhyNobodyCannotRunIn. That check probes every directory on the way with access() as
 * nobody, against the single per-process copy that KvttoolForNobody keeps. The remaining helpers
 * capture what the console's ReportOutcome prints on descriptor 2, mount a small tmpfs in a
 * private mount namespace, and kill a child at a point it signals through a pipe.
 */
#include "fault_support.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <thread>

#include "diagnostics.h"

namespace kvt::faults {
namespace {

namespace fs = std::filesystem;
using test::ReadFileIfAny;

// A trailing newline adds no empty line, and a last line without one is kept: "a\nb\n" and "a\nb"
// both give {"a", "b"}.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// In a child process: becomes nobody, with no other groups.
bool BecomeNobody(const std::optional<Ids>& ids) {
  // Groups and gid are dropped before setuid, because once the uid is nobody's they can no longer
  // be changed; false when there are no ids or any call fails.
  return ids && ::setgroups(0, nullptr) == 0 && ::setgid(ids->gid) == 0 && ::setuid(ids->uid) == 0;
}

std::string ErrorText(int error) { return std::strerror(error); }

// In a child process: closes every descriptor from `first` on.
void CloseFrom(int first) {
#ifdef SYS_close_range
  // The upper bound ~0U closes everything from first up; when the call fails, the loop below does
  // the work instead.
  if (::syscall(SYS_close_range, first, ~0U, 0) == 0) return;
#endif
  // No close_range: each number up to the limit (at most 65536 of them).
  rlimit limit{};
  // A soft limit of 1024 closes first..1023; an unlimited or larger limit is capped so the loop
  // stays at most 65536 calls.
  const rlim_t last =
      ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < 65536 ? limit.rlim_cur : 65536;
  for (rlim_t fd = static_cast<rlim_t>(first); fd < last; ++fd) ::close(static_cast<int>(fd));
}

// The copy of kvttool that nobody runs, in a directory of /tmp of its own
// (0755). The process that made it removes it at exit; its forked children,
// which share the object, leave it.
class NobodysKvttool {
 public:
  // mkdtemp creates the directory with mode 0700, so the chmod to 0755 is what lets nobody enter
  // it; any failure leaves path_ empty and records why_.
  NobodysKvttool() {
    char dir[] = "/tmp/kvt-nobody-XXXXXX";
    if (!::mkdtemp(dir)) {
      why_ = "cannot make a directory for kvttool in /tmp: " + ErrorText(errno);
      return;
    }
    dir_ = dir;
    // The destructor compares against this pid so that a forked child which runs exit handlers
    // does not delete the copy its parent still uses.
    maker_ = ::getpid();
    const std::string copy = dir_ + "/kvttool";
    std::error_code error;
    if (::chmod(dir, 0755) != 0)
      why_ = "cannot give " + dir_ + " the mode 0755: " + ErrorText(errno);
    else if (!fs::copy_file(KVTTOOL_PATH, copy, error))
      why_ = "cannot copy " + std::string(KVTTOOL_PATH) + " to " + copy + ": " + error.message();
    else if (::chmod(copy.c_str(), 0755) != 0)
      why_ = "cannot give " + copy + " the mode 0755: " + ErrorText(errno);
    else
      path_ = copy;
  }
  ~NobodysKvttool() {
    std::error_code ignored;
    if (!dir_.empty() && ::getpid() == maker_) fs::remove_all(dir_, ignored);
  }
  NobodysKvttool(const NobodysKvttool&) = delete;
  NobodysKvttool& operator=(const NobodysKvttool&) = delete;

  const std::string& path() const { return path_; }
  const std::string& why() const { return why_; }

 private:
  std::string dir_, path_, why_;
  pid_t maker_ = 0;
};

// "mode 0700, owner uid 1000" of path, for a reason.
std::string ModeAndOwner(const std::string& path) {
  struct stat st;
  // lstat describes a symbolic link itself; on failure the error text takes the place of the mode
  // and owner.
  if (::lstat(path.c_str(), &st) != 0) return ErrorText(errno);
  char mode[8];
  // The permission, setuid, setgid and sticky bits as four octal digits: a directory with st_mode
  // 040755 gives "0755".
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
  return "mode " + std::string(mode) + ", owner uid " + std::to_string(st.st_uid);
}

// Every directory from the root down to path, and path itself.
void AddTheWayTo(const std::string& path, std::vector<std::string>* steps) {
  fs::path so_far;
  // lexically_normal drops "." and ".." without resolving links, so "/tmp/a/./b" gives "/",
  // "/tmp", "/tmp/a", "/tmp/a/b".
  for (const fs::path& part : fs::absolute(path).lexically_normal()) {
    if (part.empty()) continue;  // after a trailing separator
    so_far /= part;
    steps->push_back(so_far.string());
  }
}

}  // namespace

const char* KvttoolPath() { return KVTTOOL_PATH; }

std::optional<Ids> LookUpNobody() {
  const passwd* pw = ::getpwnam("nobody");
  if (!pw) return std::nullopt;
  const group* gr = ::getgrnam("nogroup");
  // The group nogroup when it exists, otherwise nobody's primary group from the passwd entry.
  return Ids{pw->pw_uid, gr ? gr->gr_gid : pw->pw_gid};
}

bool IsRoot() { return ::geteuid() == 0; }

std::string KvttoolForNobody(std::string* why) {
  // A function-local static is built on the first call only, so each process makes one copy, and
  // it is destroyed at exit.
  static const NobodysKvttool copy;
  if (copy.path().empty()) *why = copy.why();
  return copy.path();
}

std::string WhyNobodyCannotRunIn(const std::string& dir) {
  std::string why;
  const std::string program = KvttoolForNobody(&why);
  if (program.empty()) return why;
  const std::optional<Ids> nobody = LookUpNobody();
  if (!nobody) return "there is no user nobody";
  // As nobody, in a child: the first step that cannot be taken, by number,
  // and the error.
  std::vector<std::string> steps;
  AddTheWayTo(program, &steps);
  // The program's own path is the last step added so far; its index later decides between "run"
  // and "enter".
  const size_t program_step = steps.size() - 1;
  AddTheWayTo(dir, &steps);
  int fds[2];
  if (::pipe(fds) != 0) return "pipe failed: " + ErrorText(errno);
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    if (!BecomeNobody(nobody)) ::_exit(2);
    for (size_t i = 0; i < steps.size(); ++i) {
      // access() checks with the real uid and gid, which are nobody's now; X_OK means search
      // permission on a directory and execute permission on the program.
      if (::access(steps[i].c_str(), X_OK) == 0) continue;
      // The index of the failing step and its errno go to the parent; the child exits with 1 when
      // they were written and 3 when they were not.
      const int found[2] = {static_cast<int>(i), errno};
      ::_exit(::write(fds[1], found, sizeof found) == sizeof found ? 1 : 3);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  int found[2] = {-1, 0};
  // got stays false when the child exited with 0 or 2 without writing, since read then sees end of
  // file.
  const bool got = child > 0 && ::read(fds[0], found, sizeof found) == sizeof found;
  ::close(fds[0]);
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return "cannot check as the user nobody: fork failed";
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
  if (WIFEXITED(status) && WEXITSTATUS(status) == 2) return "cannot switch to the user nobody";
  // Status 3, a signal, or nothing read leaves no step to name, so only the way the check ended is
  // reported.
  if (!got || found[0] < 0 || static_cast<size_t>(found[0]) >= steps.size())
    return "cannot check as the user nobody: the check " +
           (WIFEXITED(status) ? "ended with status " + std::to_string(WEXITSTATUS(status))
                              : "was killed by signal " + std::to_string(WTERMSIG(status)));
  // For example, {2, EACCES} on "/home/u" gives "the user nobody cannot enter /home/u (mode 0700,
  // owner uid 1000): " followed by the error text.
  const std::string& step = steps[static_cast<size_t>(found[0])];
  return "the user nobody cannot " +
         std::string(static_cast<size_t>(found[0]) == program_step ? "run " : "enter ") + step + " (" +
         ModeAndOwner(step) + "): " + ErrorText(found[1]);
}

ToolRun RunKvttool(const std::vector<std::string>& args, const ToolOptions& options) {
  std::string program = KVTTOOL_PATH;
  std::optional<Ids> nobody;
  if (options.as_nobody) {
    // The directory checked is the one the child will chdir into, or this process's current
    // directory.
    const std::string why = WhyNobodyCannotRunIn(options.cwd.empty() ? fs::current_path().string() : options.cwd);
    // Status -1, no output, and the reason as the single line on standard error.
    if (!why.empty()) return {-1, "", {why}};
    std::string ignored;
    program = KvttoolForNobody(&ignored);
    nobody = LookUpNobody();
  }
  char io_dir[] = "/tmp/kvt-fault-io-XXXXXX";
  // Without the directory there is nowhere to collect the output; the default ToolRun has status
  // -1.
  if (!::mkdtemp(io_dir)) return {};
  const std::string out_path = std::string(io_dir) + "/out", err_path = std::string(io_dir) + "/err";
  std::fflush(nullptr);
  pid_t child = ::fork();
  if (child == 0) {
    // Exit status 125 marks a failure to set up the child, 127 a failed exec, so neither is
    // mistaken for a status of kvttool itself.
    int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int null = ::open("/dev/null", O_RDONLY);
    if (out < 0 || err < 0 || null < 0 || ::dup2(null, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0)
      ::_exit(125);
    if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) ::_exit(125);
    if (options.file_size_limit) {
      // Whatever this process does with SIGXFSZ, the child starts with the
      // disposition asked for (an ignored signal stays ignored across exec).
      if (options.sigxfsz_default) {
        ::signal(SIGXFSZ, SIG_DFL);
        sigset_t xfsz;
        ::sigemptyset(&xfsz);
        ::sigaddset(&xfsz, SIGXFSZ);
        if (::sigprocmask(SIG_UNBLOCK, &xfsz, nullptr) != 0) ::_exit(125);
      } else {
        ::signal(SIGXFSZ, SIG_IGN);
      }
      // Soft and hard limits are equal, so kvttool cannot raise its own limit.
      rlimit limit{options.file_size_limit, options.file_size_limit};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(125);
    }
    if (options.umask >= 0) ::umask(static_cast<mode_t>(options.umask));
    if (options.open_files_limit) {
      // Whatever this process holds would count against the limit: only the
      // three standard streams go on to kvttool.
      CloseFrom(3);
      rlimit limit{options.open_files_limit, options.open_files_limit};
      if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(125);
    }
    if (options.stack_limit) {
      // The main stack of the program started next has this size.
      rlimit limit{options.stack_limit, options.stack_limit};
      if (::setrlimit(RLIMIT_STACK, &limit) != 0) ::_exit(125);
    }
    // The user switch comes last, after the chdir, rlimit and umask calls.
    if (options.as_nobody && !BecomeNobody(nobody)) ::_exit(125);
    std::vector<char*> argv;
    argv.push_back(program.data());
    // execv does not modify its arguments, so the const_cast only satisfies its signature.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ToolRun run;
  int status = 0;
  // On a timeout, status stays -1 and timed_out is set.
  if (child > 0 && options.seconds > 0) {
    const std::optional<int> ended = WaitOrKill(child, options.seconds);
    run.timed_out = !ended;
    // A child killed by signal 11 gives 139.
    if (ended) run.status = WIFEXITED(*ended) ? WEXITSTATUS(*ended) : 128 + WTERMSIG(*ended);
  } else if (child > 0 && ::waitpid(child, &status, 0) == child) {
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  // Both files are read after the child has ended and then removed with their directory.
  run.out = ReadFileIfAny(out_path);
  run.err = Lines(ReadFileIfAny(err_path));
  fs::remove_all(io_dir);
  return run;
}

std::optional<int> WaitOrKill(pid_t child, unsigned seconds) {
  // steady_clock keeps the deadline unaffected by changes to the wall clock.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int status = 0;
  for (;;) {
    // WNOHANG returns 0 while the child runs, so the loop polls every 2 ms until the deadline.
    const pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child) return status;
    // A waitpid error returns nothing, the same as a kill, so callers cannot tell the two apart.
    if (done < 0) return std::nullopt;
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, &status, 0);
  return std::nullopt;
}

ConsoleOutcome ConsoleReport(const std::string& archive, int32_t result, const Report& report) {
  // Flushing first keeps text buffered before the redirect out of the capture.
  std::fflush(stderr);
  FILE* capture = std::tmpfile();
  // The original descriptor 2 is saved so it can be restored once the report has been written.
  const int saved = ::dup(2);
  ::dup2(::fileno(capture), 2);
  ConsoleOutcome outcome;
  outcome.status = kvttool::ReportOutcome(archive, result, report);
  ::dup2(saved, 2);
  ::close(saved);
  std::string text;
  std::rewind(capture);
  for (int c; (c = std::fgetc(capture)) != EOF;) text.push_back(static_cast<char>(c));
  std::fclose(capture);
  outcome.err = Lines(text);
  return outcome;
}

SmallDisk::SmallDisk(const std::string& dir, size_t bytes) : dir_(dir), bytes_(bytes) {
  // A mount namespace of this process's own, entered once, so that the
  // mount is seen by this process and its children only.
  static const bool own_namespace =
      ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  fs::create_directories(dir);
  const std::string size = "size=" + std::to_string(bytes) + ",mode=0755";
  mounted_ = own_namespace && ::mount("tmpfs", dir.c_str(), "tmpfs", 0, size.c_str()) == 0;
  std::printf("[ small disk ] %s\n", mounted_ ? ("tmpfs of " + std::to_string(bytes) + " bytes").c_str()
                                              : ("file-size limit of " + std::to_string(bytes) + " bytes").c_str());
}

SmallDisk::~SmallDisk() {
  // MNT_DETACH unmounts even while files under dir are still open.
  if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
}

// ENOSPC comes from a full tmpfs, EFBIG from writing past RLIMIT_FSIZE.
int SmallDisk::full_error() const { return mounted_ ? ENOSPC : EFBIG; }

bool KillWhenReached(const std::function<void(const std::function<void()>& reached)>& body,
                     std::string* why) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) {
    *why = "pipe failed";
    return false;
  }
  std::fflush(nullptr);
  pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_fds[0]);
    const int ready = pipe_fds[1];
    body([ready] {
      char c = 1;
      if (::write(ready, &c, 1) != 1) ::_exit(3);
      // The child stops here, so the kill lands exactly at the point the body signalled.
      for (;;) ::pause();  // until killed
    });
    ::_exit(4);  // the body ended without reaching the point
  }
  ::close(pipe_fds[1]);
  pollfd p{pipe_fds[0], POLLIN, 0};
  char c = 0;
  // Waits up to 60 seconds; if the child ends without writing, read sees end of file because the
  // parent closed its write end, and reached is false.
  const bool reached = ::poll(&p, 1, 60000) == 1 && ::read(pipe_fds[0], &c, 1) == 1;
  ::close(pipe_fds[0]);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!reached) {
    *why = WIFEXITED(status) ? "the child ended with status " + std::to_string(WEXITSTATUS(status)) +
                                   " before the point"
                             : "the point was not reached in time";
    return false;
  }
  // This confirms that the SIGKILL sent above, and not some other cause, ended the child.
  if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL) {
    *why = "the child was not killed by SIGKILL";
    return false;
  }
  return true;
}

}  // namespace kvt::faults
