/*
 * Implements the attack-test helpers. RunKvttool and ResultWithin both bound a run by time: the
 * first through faults::RunKvttool, the second by forking a child that sends its int32_t result
 * back over a pipe. ExtractedCount reads the count from kvttool's output. Inspect and Describe
 * record and print what lies at a path, using lstat so that a link is never followed. ScopedUmask
 * sets the process umask and restores the old one on destruction.
 */
#include "attack_support.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "fault_support.h"

namespace kvt::attack {

// The base class has already made the directory; widening it to 0755 lets nobody enter it when
// kvttool runs as that user.
Scratch::Scratch() {
  if (::chmod(path().c_str(), 0755) != 0) throw std::runtime_error("chmod of the scratch directory failed");
}

ToolRun RunKvttool(const std::vector<std::string>& args, const ToolOptions& options) {
  return faults::RunKvttool(
      args, {options.cwd, options.as_nobody, 0, static_cast<int>(options.umask), options.seconds});
}

std::optional<int> ExtractedCount(const std::string& out) {
  const std::string tail = " file(s) extracted.\n";
  // rfind takes the last such line, so an earlier line that happens to end the same way is
  // ignored.
  const size_t end = out.rfind(tail);
  if (end == std::string::npos) return std::nullopt;
  const size_t start = out.rfind('\n', end) + 1;  // 0 when it is the first line
  try {
    size_t used = 0;
    const int n = std::stoi(out.substr(start, end - start), &used);
    // The whole line before the tail must be the number: "3 file(s) extracted.\n" gives "3", used
    // 1, result 3; "3x file(s)..." gives used 1 of 2, so nullopt; a non-numeric line makes stoi
    // throw, which is also caught as nullopt.
    if (used == end - start) return n;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

std::optional<int32_t> ResultWithin(unsigned seconds, const std::function<int32_t()>& call) {
  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
  // Flushing stdio before the fork keeps buffered output from being written twice, once by each
  // process.
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    // The result goes through the pipe as raw bytes, and the child exits 0 only when every byte
    // was written, which the parent checks before reading.
    const int32_t result = call();
    ::_exit(::write(fds[1], &result, sizeof result) == sizeof result ? 0 : 1);
  }
  ::close(fds[1]);
  // The write end is closed first, so a failed fork still leaves both ends closed.
  if (child < 0) {
    ::close(fds[0]);
    throw std::runtime_error("fork failed");
  }
  const std::optional<int> status = faults::WaitOrKill(child, seconds);
  int32_t result = 0;
  // The read happens only after a clean exit 0, so a killed, crashed or timed-out child yields
  // nullopt.
  const bool got = status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0 &&
                   ::read(fds[0], &result, sizeof result) == sizeof result;
  ::close(fds[0]);
  if (!got) return std::nullopt;
  return result;
}

Ids Nobody() {
  const std::optional<Ids> ids = faults::LookUpNobody();
  if (!ids) throw std::runtime_error("no user nobody");
  return *ids;
}

Node Inspect(const std::string& path) {
  struct stat st;
  Node node;
  // When lstat fails, the default Node with mode 0 stands for "nothing there".
  if (::lstat(path.c_str(), &st) != 0) return node;
  node.mode = st.st_mode;
  node.uid = st.st_uid;
  if (S_ISREG(st.st_mode)) node.data = test::ReadFileIfAny(path);
  if (S_ISLNK(st.st_mode)) node.data = std::filesystem::read_symlink(path).string();
  return node;
}

std::string Describe(const Node& node) {
  if (!node.mode) return "nothing";
  char mode[16];
  // The 07777 mask keeps the setuid, setgid and sticky bits, so a setuid 0755 file prints "4755".
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(node.mode & 07777));
  const char* type = S_ISREG(node.mode) ? "file" : S_ISDIR(node.mode) ? "directory"
                   : S_ISLNK(node.mode) ? "link" : S_ISFIFO(node.mode) ? "FIFO"
                   : S_ISSOCK(node.mode) ? "socket" : S_ISCHR(node.mode) ? "character device" : "other";
  // For example, "file mode 0644 uid 0, 9 bytes", or "link mode 0777 uid 0 -> /x" for a link.
  std::string text = std::string(type) + " mode " + mode + " uid " + std::to_string(node.uid);
  if (S_ISLNK(node.mode)) text += " -> " + node.data;
  if (S_ISREG(node.mode)) text += ", " + std::to_string(node.data.size()) + " bytes";
  return text;
}

// umask returns the previous mask, which the destructor puts back.
ScopedUmask::ScopedUmask(mode_t mask) : saved_(::umask(mask)) {}
ScopedUmask::~ScopedUmask() { ::umask(saved_); }

}  // namespace kvt::attack
