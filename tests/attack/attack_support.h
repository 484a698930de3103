// Helpers of the attack tests: kvttool run with a umask, as another user and
// with a time limit; engine calls that may block, run in a child; what a path
// is, looked at without following a link.
#ifndef KVT_TESTS_ATTACK_ATTACK_SUPPORT_H_
#define KVT_TESTS_ATTACK_ATTACK_SUPPORT_H_

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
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

}  // namespace kvt::attack

#endif  // KVT_TESTS_ATTACK_ATTACK_SUPPORT_H_
