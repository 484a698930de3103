// Helpers of the attack tests: kvttool run with a umask, as another user and
// with a time limit; engine calls that may block, run in a child; what a path
// is, looked at without following a link.
#ifndef KVT_TESTS_ATTACK_ATTACK_SUPPORT_H_
#define KVT_TESTS_ATTACK_ATTACK_SUPPORT_H_

#include <sys/mman.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "fault_support.h"
#include "test_support.h"

namespace kvt::attack {

// A scratch directory that the user nobody may enter (0755).
class Scratch : public test::ScopedTempDir {
 public:
  Scratch();
};

using ToolRun = faults::ToolRun;
struct ToolOptions {
  std::string cwd;
  bool as_nobody = false;  // user nobody, group nogroup, no other groups
  mode_t umask = 022;
  unsigned seconds = 20;   // killed after this long
};
// faults::RunKvttool with a umask and a time limit.
ToolRun RunKvttool(const std::vector<std::string>& args, const ToolOptions& options);

// The number in kvttool's "N file(s) extracted." line; nullopt without one.
std::optional<int> ExtractedCount(const std::string& out);

// Runs call in a child process and gives its result, or nullopt when the
// child had not returned within `seconds` (it is then killed) or died.
std::optional<int32_t> ResultWithin(unsigned seconds, const std::function<int32_t()>& call);

// Owner and group of the user nobody; throws where there is none.
using Ids = faults::Ids;
Ids Nobody();

// What lies at a path, without following a link: type and permission bits,
// owner, and the bytes of a file or the target of a link.
struct Node {
  mode_t mode = 0;  // 0: nothing there
  uid_t uid = 0;
  std::string data;
  bool operator==(const Node&) const = default;
};
Node Inspect(const std::string& path);
std::string Describe(const Node& node);  // for failure messages

// Changes the process's umask for the life of the object.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask);
  ~ScopedUmask();

 private:
  mode_t saved_;
};

using faults::IsRoot;

// A racing process: `run` in a child of its own, with a State (holding an
// atomic `stop` flag and the child's counters) in memory shared with it.
// Told to stop, and reaped, when the object goes, whichever way the test
// leaves. run must end the child with _exit once state->stop is set.
template <typename State>
class RacingChild {
 public:
  explicit RacingChild(const std::function<void(State*)>& run) {
    void* shared = ::mmap(nullptr, sizeof(State), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS,
                          -1, 0);
    if (shared == MAP_FAILED) throw std::runtime_error("mmap failed");
    state_ = new (shared) State;
    std::fflush(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      run(state_);
      ::_exit(0);
    }
    if (pid_ < 0) {
      ::munmap(state_, sizeof(State));
      throw std::runtime_error("fork failed");
    }
  }
  ~RacingChild() {
    Stop();
    ::munmap(state_, sizeof(State));
  }
  RacingChild(const RacingChild&) = delete;
  RacingChild& operator=(const RacingChild&) = delete;

  const State& state() const { return *state_; }
  void Stop() {
    if (pid_ <= 0) return;
    state_->stop = true;
    faults::WaitOrKill(pid_, 5);
    pid_ = -1;
  }

 private:
  State* state_;
  pid_t pid_;
};

}  // namespace kvt::attack

#endif  // KVT_TESTS_ATTACK_ATTACK_SUPPORT_H_
