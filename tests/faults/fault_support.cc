#include "fault_support.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "diagnostics.h"

namespace kvt::faults {
namespace {

namespace fs = std::filesystem;

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

}  // namespace

const char* KvttoolPath() { return KVTTOOL_PATH; }

std::map<std::string, std::string> Tree(const std::string& root) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string rel = e.path().lexically_relative(root).generic_string();
    if (e.is_symlink())
      out[rel] = "-> " + fs::read_symlink(e.path()).string();
    else if (e.is_directory())
      out[rel] = "<dir>";
    else
      out[rel] = Slurp(e.path().string());
  }
  return out;
}

ToolRun RunKvttool(const std::vector<std::string>& args, const ToolOptions& options) {
  char io_dir[] = "/tmp/kvt-fault-io-XXXXXX";
  if (!::mkdtemp(io_dir)) return {};
  const std::string out_path = std::string(io_dir) + "/out", err_path = std::string(io_dir) + "/err";
  std::fflush(nullptr);
  pid_t child = ::fork();
  if (child == 0) {
    int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int null = ::open("/dev/null", O_RDONLY);
    if (out < 0 || err < 0 || null < 0 || ::dup2(null, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0)
      ::_exit(125);
    if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) ::_exit(125);
    if (options.file_size_limit) {
      ::signal(SIGXFSZ, SIG_IGN);
      rlimit limit{options.file_size_limit, options.file_size_limit};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(125);
    }
    if (options.as_nobody) {
      const passwd* pw = ::getpwnam("nobody");
      const group* gr = ::getgrnam("nogroup");
      if (!pw || ::setgroups(0, nullptr) != 0 || ::setgid(gr ? gr->gr_gid : pw->pw_gid) != 0 ||
          ::setuid(pw->pw_uid) != 0)
        ::_exit(125);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(KVTTOOL_PATH));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(KVTTOOL_PATH, argv.data());
    ::_exit(127);
  }
  ToolRun run;
  int status = 0;
  if (child > 0 && ::waitpid(child, &status, 0) == child)
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.out = Slurp(out_path);
  run.err = Lines(Slurp(err_path));
  fs::remove_all(io_dir);
  return run;
}

ConsoleOutcome ConsoleReport(const std::string& archive, int32_t result, const Report& report) {
  std::fflush(stderr);
  FILE* capture = std::tmpfile();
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
  if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
}

int SmallDisk::full_error() const { return mounted_ ? ENOSPC : EFBIG; }

void SmallDisk::Run(const std::function<void()>& call) const {
  if (mounted_) {
    call();
    return;
  }
  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  rlimit lowered = saved;
  lowered.rlim_cur = bytes_;
  ::setrlimit(RLIMIT_FSIZE, &lowered);
  call();
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, old_handler);
}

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
      for (;;) ::pause();  // until killed
    });
    ::_exit(4);  // the body ended without reaching the point
  }
  ::close(pipe_fds[1]);
  pollfd p{pipe_fds[0], POLLIN, 0};
  char c = 0;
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
  if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL) {
    *why = "the child was not killed by SIGKILL";
    return false;
  }
  return true;
}

}  // namespace kvt::faults
