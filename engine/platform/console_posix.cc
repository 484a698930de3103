/*
 * Answers the console questions on POSIX through descriptors 1 and 2, writing with raw write calls
 * that bypass stdio buffers.
 */
#include "platform/console.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace kvt::platform {
namespace {

int Descriptor(StandardStream stream) {
  return stream == StandardStream::kOutput ? STDOUT_FILENO : STDERR_FILENO;
}

}  // namespace

bool IsTerminal(StandardStream stream) { return ::isatty(Descriptor(stream)) == 1; }

Error WriteToStream(StandardStream stream, std::string_view text) {
  const int fd = Descriptor(stream);
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
    if (put < 0) {
      // A write interrupted by a signal is retried.
      if (errno == EINTR) continue;
      return Error(errno);
    }
    done += static_cast<size_t>(put);
  }
  return Error();
}

// With SIGXFSZ ignored, a write over the file-size limit fails with EFBIG.
void PrepareConsoleProgram() { std::signal(SIGXFSZ, SIG_IGN); }

}  // namespace kvt::platform
