// Helpers of the fault tests: running kvttool with a fault applied to it,
// catching what the console reports for an engine result, a small disk, and
// a child process that is killed at a chosen moment.
#ifndef KVT_TESTS_FAULTS_FAULT_SUPPORT_H_
#define KVT_TESTS_FAULTS_FAULT_SUPPORT_H_

#include <sys/resource.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "report.h"
#include "test_support.h"

namespace kvt::faults {

using kvt::test::Content;
using kvt::test::Snapshot;

// The user nobody with the group nogroup (nobody's own group where there is
// none); nothing where there is no user nobody.
struct Ids {
  uid_t uid;
  gid_t gid;
};
std::optional<Ids> LookUpNobody();

bool IsRoot();

// kvttool's exit status and output.
struct ToolRun {
  int status = -1;  // exit status, 128 + signal when killed
  std::string out;
  std::vector<std::string> err;  // the lines on standard error
  bool timed_out = false;        // it did not end in time and was killed
};
struct ToolOptions {
  std::string cwd;
  bool as_nobody = false;      // run as the user nobody, group nogroup, no other groups
  rlim_t file_size_limit = 0;  // RLIMIT_FSIZE with SIGXFSZ ignored; 0: none
  int umask = -1;              // the child's umask; -1: this process's
  unsigned seconds = 0;        // killed after this long; 0: waited for however long
  // With file_size_limit: SIGXFSZ left at its default action (ending the
  // process) and unblocked, as under a shell's `ulimit -f`, not ignored.
  bool sigxfsz_default = false;
  // RLIMIT_NOFILE, as under `ulimit -n`: kvttool starts with standard input,
  // output and error only, and may hold at most this many descriptors in
  // all (those three included); 0: this process's limit, and whatever
  // descriptors this process passes on.
  rlim_t open_files_limit = 0;
  // RLIMIT_STACK in bytes, as under `ulimit -s`: the size of kvttool's main
  // stack; 0: this process's limit.
  rlim_t stack_limit = 0;
};
// As nobody, the program run is KvttoolForNobody(); when WhyNobodyCannotRunIn
// the working directory tells a reason, kvttool is not run: the status is -1
// and the one line on standard error is that reason.
ToolRun RunKvttool(const std::vector<std::string>& args, const ToolOptions& options);

// Waits for child until `seconds` have passed, then kills it. The status, or
// nothing when it had to be killed.
std::optional<int> WaitOrKill(pid_t child, unsigned seconds);

// kvttool as the user nobody may run it. The build tree may lie below a
// directory that nobody cannot enter (a 0700 home, mktemp -d), so the program
// under test is copied once per test process into a directory of /tmp that
// anyone may enter, removed when the process ends. (kvttool needs nothing
// from the build tree: the C++ runtime is linked in.) Empty, with the reason
// in *why, when the copy cannot be made.
std::string KvttoolForNobody(std::string* why);

// Why kvttool cannot run as the user nobody in dir: no such user, no copy of
// the program, or a directory on the way to the copy or to dir that nobody
// may not enter (named, with its mode and owner). Empty when it can.
std::string WhyNobodyCannotRunIn(const std::string& dir);

// What kvttool prints on standard error, and the status it exits with, for
// an engine result and its report (the console's own ReportOutcome).
struct ConsoleOutcome {
  int status = -1;
  std::vector<std::string> err;
};
ConsoleOutcome ConsoleReport(const std::string& archive, int32_t result, const Report& report);

// A small file system at dir for the disk-full tests: a tmpfs of `bytes`
// mounted in a mount namespace of this test process's own. Where no mount is
// allowed, the process's file-size limit stands in for it, and writes fail
// with EFBIG instead of ENOSPC.
class SmallDisk {
 public:
  SmallDisk(const std::string& dir, size_t bytes);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  // The error number that a write beyond the space gives.
  int full_error() const;
  // The limit a child process must run under (0 when the disk is a mount).
  rlim_t child_limit() const { return mounted_ ? 0 : bytes_; }

 private:
  std::string dir_;
  size_t bytes_;
  bool mounted_ = false;
};

// Runs body in a child process and kills it with SIGKILL as soon as it calls
// the function it is given (which then waits to be killed). True when the
// child was killed that way; false, with the reason in *why, otherwise.
bool KillWhenReached(const std::function<void(const std::function<void()>& reached)>& body,
                     std::string* why);

// The path of the kvttool program under test.
const char* KvttoolPath();

}  // namespace kvt::faults

#endif  // KVT_TESTS_FAULTS_FAULT_SUPPORT_H_
