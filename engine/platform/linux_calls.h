// The POSIX file system tries Linux's own calls first (copy_file_range and
// sendfile, O_TMPFILE with /proc/self/fd, openat2, O_PATH) and falls back to
// portable POSIX code where one is missing or refused, as on other POSIX
// systems. Switched off, the portable code runs at once: the tests run it so
// on Linux. On by default. Built on Linux only.
#ifndef KVT_ENGINE_PLATFORM_LINUX_CALLS_H_
#define KVT_ENGINE_PLATFORM_LINUX_CALLS_H_

namespace kvt::platform {

void UseLinuxCalls(bool use);

}  // namespace kvt::platform

#endif  // KVT_ENGINE_PLATFORM_LINUX_CALLS_H_
