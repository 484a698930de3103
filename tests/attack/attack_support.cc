#include "attack_support.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "fault_support.h"

namespace kvt::attack {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Waits for child until `seconds` have passed, then kills it. The status, or
// nullopt when it had to be killed.
std::optional<int> WaitOrKill(pid_t child, unsigned seconds) {
  const auto deadline = Clock::now() + std::chrono::seconds(seconds);
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child) return status;
    if (done < 0) return std::nullopt;
    if (Clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, &status, 0);
  return std::nullopt;
}

}  // namespace

Scratch::Scratch() {
  if (::chmod(path().c_str(), 0755) != 0) throw std::runtime_error("chmod of the scratch directory failed");
}

ToolRun RunKvttool(const std::vector<std::string>& args, const ToolOptions& options) {
  std::string program = faults::KvttoolPath();
  Ids nobody{};
  if (options.as_nobody) {
    const std::string why =
        faults::WhyNobodyCannotRunIn(options.cwd.empty() ? fs::current_path().string() : options.cwd);
    if (!why.empty()) return {-1, false, "", {why}};
    std::string ignored;
    program = faults::KvttoolForNobody(&ignored);
    nobody = Nobody();
  }
  char io_dir[] = "/tmp/kvt-attack-io-XXXXXX";
  if (!::mkdtemp(io_dir)) throw std::runtime_error("mkdtemp failed");
  const std::string out_path = std::string(io_dir) + "/out", err_path = std::string(io_dir) + "/err";
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int null = ::open("/dev/null", O_RDONLY);
    if (out < 0 || err < 0 || null < 0 || ::dup2(null, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0)
      ::_exit(125);
    if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) ::_exit(125);
    ::umask(options.umask);
    if (options.as_nobody &&
        (::setgroups(0, nullptr) != 0 || ::setgid(nobody.gid) != 0 || ::setuid(nobody.uid) != 0))
      ::_exit(125);
    std::vector<char*> argv;
    argv.push_back(program.data());
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ToolRun run;
  if (child < 0) throw std::runtime_error("fork failed");
  const std::optional<int> status = WaitOrKill(child, options.seconds);
  run.timed_out = !status;
  if (status) run.status = WIFEXITED(*status) ? WEXITSTATUS(*status) : 128 + WTERMSIG(*status);
  run.out = Slurp(out_path);
  std::istringstream err(Slurp(err_path));
  for (std::string line; std::getline(err, line);) run.err.push_back(line);
  fs::remove_all(io_dir);
  return run;
}

std::optional<int> ExtractedCount(const std::string& out) {
  const std::string tail = " file(s) extracted.\n";
  const size_t end = out.rfind(tail);
  if (end == std::string::npos) return std::nullopt;
  const size_t start = out.rfind('\n', end) + 1;  // 0 when it is the first line
  try {
    size_t used = 0;
    const int n = std::stoi(out.substr(start, end - start), &used);
    if (used == end - start) return n;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

std::optional<int32_t> ResultWithin(unsigned seconds, const std::function<int32_t()>& call) {
  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    const int32_t result = call();
    ::_exit(::write(fds[1], &result, sizeof result) == sizeof result ? 0 : 1);
  }
  ::close(fds[1]);
  if (child < 0) {
    ::close(fds[0]);
    throw std::runtime_error("fork failed");
  }
  const std::optional<int> status = WaitOrKill(child, seconds);
  int32_t result = 0;
  const bool got = status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0 &&
                   ::read(fds[0], &result, sizeof result) == sizeof result;
  ::close(fds[0]);
  if (!got) return std::nullopt;
  return result;
}

Ids Nobody() {
  const passwd* pw = ::getpwnam("nobody");
  if (!pw) throw std::runtime_error("no user nobody");
  const group* gr = ::getgrnam("nogroup");
  return {pw->pw_uid, gr ? gr->gr_gid : pw->pw_gid};
}

Node Inspect(const std::string& path) {
  struct stat st;
  Node node;
  if (::lstat(path.c_str(), &st) != 0) return node;
  node.mode = st.st_mode;
  node.uid = st.st_uid;
  if (S_ISREG(st.st_mode)) node.data = Slurp(path);
  if (S_ISLNK(st.st_mode)) node.data = fs::read_symlink(path).string();
  return node;
}

std::string Describe(const Node& node) {
  if (!node.mode) return "nothing";
  char mode[16];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(node.mode & 07777));
  const char* type = S_ISREG(node.mode) ? "file" : S_ISDIR(node.mode) ? "directory"
                   : S_ISLNK(node.mode) ? "link" : S_ISFIFO(node.mode) ? "FIFO"
                   : S_ISSOCK(node.mode) ? "socket" : S_ISCHR(node.mode) ? "character device" : "other";
  std::string text = std::string(type) + " mode " + mode + " uid " + std::to_string(node.uid);
  if (S_ISLNK(node.mode)) text += " -> " + node.data;
  if (S_ISREG(node.mode)) text += ", " + std::to_string(node.data.size()) + " bytes";
  return text;
}

ScopedUmask::ScopedUmask(mode_t mask) : saved_(::umask(mask)) {}
ScopedUmask::~ScopedUmask() { ::umask(saved_); }

bool IsRoot() { return ::geteuid() == 0; }

}  // namespace kvt::attack
