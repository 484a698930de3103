#include "output.h"

#include <unistd.h>

#include <cerrno>

namespace kvttool {
namespace {

int output_error = 0;

int WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t put = ::write(fd, text.data() + done, text.size() - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<size_t>(put);
  }
  return 0;
}

}  // namespace

void PrintLine(const std::string& text) { PrintLines(text + '\n'); }

void PrintLines(std::string lines) {
  int error = WriteAll(STDOUT_FILENO, lines);
  if (error && !output_error) output_error = error;
}

void PrintError(const std::string& text) { WriteAll(STDERR_FILENO, "kvttool: " + text + '\n'); }

int OutputError() { return output_error; }

}  // namespace kvttool
